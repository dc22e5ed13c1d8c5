#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/plugins/fs_scope.hpp"
#include "plugin_fixture.hpp"

namespace quillmap {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class FsPluginTest : public testing::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    write("home/notes.mmd", "graph TD");
    write("outside/secret.txt", "secret");
    write("config/com.orvendel.quillmap/locale.json", "{}");
    write("data/com.orvendel.quillmap/webkit/cookies", "c");
    write("cache/com.orvendel.quillmap/webkit/blob", "b");
    write("data/com.orvendel.quillmap/runs/a.json", "{}");
    fs::create_symlink(path("outside/secret.txt"), path("home/link-out"));
    fs::create_symlink(path("outside"), path("home/dir-out"));
    fs::create_symlink(path("outside/new.txt"), path("home/dangling-out"));
    fs::create_symlink("notes.mmd", path("home/link-in"));
    app();
  }

  std::string read_text(const std::string& p) { return outcome("plugin:fs|read_text_file", {{"path", p}}); }
};

TEST_F(FsPluginTest, ReachesOnlyTheScopeInCanonicalForm) {
  const std::pair<std::string, std::string> cases[] = {
      {path("home/notes.mmd"), "\"graph TD\""},
      {path("home/link-in"), "\"graph TD\""},
      {path("home/./sub/../notes.mmd"), "\"graph TD\""},
      {path("config/com.orvendel.quillmap/locale.json"), "\"{}\""},
      {path("data/com.orvendel.quillmap/runs/a.json"), "\"{}\""},
      {"/etc/hostname", "error: forbidden path: /etc/hostname"},
      {path("outside/secret.txt"), "error: forbidden path: " + path("outside/secret.txt")},
      {path("home/../outside/secret.txt"), "error: forbidden path: " + path("home/../outside/secret.txt")},
      {path("home/../../../../etc/hostname"), "error: forbidden path: " + path("home/../../../../etc/hostname")},
      {path("home/link-out"), "error: forbidden path: " + path("home/link-out")},
      {path("home/dir-out/secret.txt"), "error: forbidden path: " + path("home/dir-out/secret.txt")},
      {path("data/com.orvendel.quillmap/webkit/cookies"),
       "error: forbidden path: " + path("data/com.orvendel.quillmap/webkit/cookies")},
      {path("cache/com.orvendel.quillmap/webkit/blob"),
       "error: forbidden path: " + path("cache/com.orvendel.quillmap/webkit/blob")},
      {"home/notes.mmd", "error: forbidden path: home/notes.mmd"},
  };
  for (const auto& [p, expected] : cases) EXPECT_EQ(read_text(p), expected) << p;

  // The system reads a path only up to a NUL byte: what follows one must
  // not make a denied folder look like another one.
  const std::string webkit = path("data/com.orvendel.quillmap/webkit");
  for (const std::string& p : {webkit + std::string(1, '\0'), webkit + std::string("\0/x", 3)}) {
    EXPECT_EQ(outcome("plugin:fs|read_dir", {{"path", p}}).rfind("error: forbidden path: ", 0), 0u);
    EXPECT_EQ(outcome("plugin:fs|remove", {{"path", p}, {"options", {{"recursive", true}}}}).rfind("error: forbidden path: ", 0), 0u);
  }
  EXPECT_TRUE(fs::exists(webkit + "/cookies"));

  // Writing through a dangling link would create the file outside.
  EXPECT_EQ(outcome("plugin:fs|write_text_file", {{"path", path("home/dangling-out")}, {"data", "x"}}),
            "error: forbidden path: " + path("home/dangling-out"));
  EXPECT_FALSE(fs::exists(path("outside/new.txt")));
  // A link in the home folder can go although its target is outside.
  EXPECT_EQ(outcome("plugin:fs|remove", {{"path", path("home/link-out")}}), "null");
  EXPECT_EQ(read("outside/secret.txt"), "secret");
  EXPECT_FALSE(fs::is_symlink(path("home/link-out")));
}

TEST_F(FsPluginTest, NeverReplacesWhatMustSurvive) {
  write("home/other.mmd", "keep me");
  const std::string other = path("home/other.mmd");
  EXPECT_EQ(outcome("plugin:fs|write_text_file",
                    {{"path", other}, {"data", ""}, {"options", {{"createNew", true}}}}),
            "error: failed to create " + other + ": File exists");
  EXPECT_EQ(outcome("plugin:fs|rename", {{"oldPath", path("home/notes.mmd")}, {"newPath", other}}),
            "error: failed to rename " + path("home/notes.mmd") + " to " + other + ": File exists");
  EXPECT_EQ(read("home/other.mmd"), "keep me");
  EXPECT_EQ(read("home/notes.mmd"), "graph TD");

  EXPECT_EQ(outcome("plugin:fs|rename", {{"oldPath", path("home/notes.mmd")}, {"newPath", path("home/moved.mmd")}}), "null");
  EXPECT_EQ(read("home/moved.mmd"), "graph TD");
  EXPECT_EQ(outcome("plugin:fs|write_text_file",
                    {{"path", path("home/new.mmd")}, {"data", ""}, {"options", {{"createNew", true}}}}),
            "null");
  EXPECT_TRUE(fs::exists(path("home/new.mmd")));
}

TEST_F(FsPluginTest, ReplacesWholeFilesKeepingTheirMode) {
  const std::string file = path("home/notes.mmd");
  chmod(file.c_str(), 0640);
  EXPECT_EQ(outcome("plugin:fs|write_text_file", {{"path", file}, {"data", "flowchart LR"}}), "null");
  EXPECT_EQ(read("home/notes.mmd"), "flowchart LR");
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(outcome("plugin:fs|write_text_file", {{"path", file}, {"data", "!"}, {"options", {{"append", true}}}}),
            "null");
  EXPECT_EQ(read("home/notes.mmd"), "flowchart LR!");
  // No temporary file is left behind.
  std::size_t count = std::distance(fs::directory_iterator(path("home")), fs::directory_iterator());
  EXPECT_EQ(count, 5u);

  // A folder that cannot be written to keeps the file as it was.
  if (geteuid() != 0) {
    chmod(path("home").c_str(), 0555);
    EXPECT_NE(outcome("plugin:fs|write_text_file", {{"path", file}, {"data", "lost"}}), "null");
    chmod(path("home").c_str(), 0755);
    EXPECT_EQ(read("home/notes.mmd"), "flowchart LR!");
  }
}

TEST_F(FsPluginTest, ReadsAndWritesTextAndBytes) {
  write("home/mixed.txt", std::string("\xEF\xBB\xBF" "a\xFF" "b\xE2\x82" "c", 9));
  EXPECT_EQ(read_text(path("home/mixed.txt")), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\"");
  // Bytes travel as base64.
  EXPECT_EQ(outcome("plugin:fs|write_file", {{"path", path("home/b.bin")}, {"data", "AP+A"}}), "null");
  EXPECT_EQ(read("home/b.bin"), std::string("\x00\xFF\x80", 3));
  EXPECT_EQ(outcome("plugin:fs|read_file", {{"path", path("home/b.bin")}}), "\"AP+A\"");
  EXPECT_EQ(outcome("plugin:fs|write_file", {{"path", path("home/c.bin")}, {"data", json::array({1, 2})}}), "null");
  EXPECT_EQ(read("home/c.bin"), std::string("\x01\x02", 2));
  EXPECT_EQ(outcome("plugin:fs|write_file", {{"path", path("home/d.bin")}, {"data", "A*=="}}),
            "error: invalid args `data` for command `write_file`: not base64 text");
  EXPECT_EQ(outcome("plugin:fs|read_text_file", {{"path", path("home/missing")}}),
            "error: failed to read " + path("home/missing") + ": No such file or directory");
  EXPECT_EQ(outcome("plugin:fs|read_text_file", json::object()),
            "error: invalid args `path` for command `read_text_file`: command read_text_file missing required key path");
}

TEST_F(FsPluginTest, ManagesFolders) {
  const std::string deep = path("home/a/b/c");
  EXPECT_EQ(outcome("plugin:fs|mkdir", {{"path", deep}}),
            "error: failed to create directory " + deep + ": No such file or directory");
  EXPECT_EQ(outcome("plugin:fs|mkdir", {{"path", deep}, {"options", {{"recursive", true}}}}), "null");
  write("home/a/b/c/file.mmd", "x");
  EXPECT_EQ(outcome("plugin:fs|exists", {{"path", path("home/a/b/c/file.mmd")}}), "true");
  EXPECT_EQ(outcome("plugin:fs|exists", {{"path", path("home/a/nothing")}}), "false");

  json entries = testing::call(*app_, "plugin:fs|read_dir", json{{"path", path("home")}}).value();
  std::vector<std::string> listed;
  for (const json& e : entries) {
    listed.push_back(e["name"].get<std::string>() + (e["isDirectory"].get<bool>() ? "/" : "") +
                     (e["isFile"].get<bool>() ? "" : "?") + (e["isSymlink"].get<bool>() ? "@" : ""));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a/?", "dangling-out?@", "dir-out/?@", "link-in@", "link-out@",
                                              "notes.mmd"}));

  json info = testing::call(*app_, "plugin:fs|stat", json{{"path", path("home/notes.mmd")}}).value();
  EXPECT_EQ(info["isFile"], true);
  EXPECT_EQ(info["isDirectory"], false);
  EXPECT_EQ(info["size"], 8);
  EXPECT_TRUE(info["mtime"].is_number());

  EXPECT_EQ(outcome("plugin:fs|remove", {{"path", path("home/a")}}),
            "error: failed to remove " + path("home/a") + ": Directory not empty");
  EXPECT_EQ(outcome("plugin:fs|remove", {{"path", path("home/a")}, {"options", {{"recursive", true}}}}), "null");
  EXPECT_FALSE(fs::exists(path("home/a")));
  // Removing a link to a folder outside removes the link alone.
  EXPECT_EQ(outcome("plugin:fs|remove", {{"path", path("home/dir-out")}, {"options", {{"recursive", true}}}}), "null");
  EXPECT_EQ(read("outside/secret.txt"), "secret");
}

TEST_F(FsPluginTest, AnswersGrantedCommandsItDoesNotOffer) {
  for (const char* command : {"open", "write", "read_text_file_lines", "read_text_file_lines_next"}) {
    std::string key = std::string("plugin:fs|") + command;
    EXPECT_EQ(outcome(key, json::object()), "error: Command " + key + " is not supported on this platform");
  }
  // Not granted: refused before the plugin sees it.
  EXPECT_EQ(outcome("plugin:fs|copy_file", json::object()), "error: Command plugin:fs|copy_file not allowed by ACL");
  EXPECT_EQ(outcome("plugin:fs|lstat", json::object()), "error: Command plugin:fs|lstat not allowed by ACL");
  auto answer = testing::call(*app_, "plugin:fs|exists", json{{"path", path("home")}}, "quillmap://elsewhere");
  EXPECT_EQ(answer.body, "Command plugin:fs|exists not allowed by ACL");
}

TEST(FsScope, MatchesPatternsOverItsFolders) {
  host::FsScope scope({"$HOME", "$HOME/**", "$APPCONFIG/*.json", "$APPDATA/run-?"},
                      {"$HOME/private/**", "$HOME/**/*.key"},
                      {{"$HOME", "/h"}, {"$APPCONFIG", "/c"}, {"$APPDATA", ""}});
  const std::pair<const char*, bool> cases[] = {
      {"/h", true},           {"/h/a", true},        {"/h/a/b/c", true},      {"/hx", false},
      {"/h/private", true},   {"/h/private/x", false}, {"/h/a/b.key", false}, {"/c/x.json", true},
      {"/c/a/x.json", false}, {"/c", false},         {"/run-1", false},       {"/", false},
  };
  for (auto [path, allowed] : cases) EXPECT_EQ(scope.allows(path), allowed) << path;
  scope.allow_picked("/mnt/disk/file.mmd", false);
  scope.allow_picked("/mnt/folder", true);
  scope.allow_picked("/h/private/picked", true);
  EXPECT_TRUE(scope.allows("/mnt/disk/file.mmd"));
  EXPECT_FALSE(scope.allows("/mnt/disk/other.mmd"));
  EXPECT_TRUE(scope.allows("/mnt/folder/a/b"));
  EXPECT_FALSE(scope.allows("/h/private/picked/x"));  // deny still wins
}

TEST(ResolvePath, ResolvesLinksAndDotsLikeTheSystem) {
  char pattern[] = "/tmp/quillmap-resolve-XXXXXX";
  const std::string root = mkdtemp(pattern);
  fs::create_directories(root + "/real/sub");
  fs::create_symlink(root + "/real", root + "/abs");
  fs::create_symlink("real/sub", root + "/rel");
  fs::create_symlink("../..", root + "/real/sub/up");
  fs::create_symlink("loop", root + "/loop");
  fs::create_symlink(root + "/nowhere/x", root + "/dangling");
  const std::tuple<std::string, bool, std::optional<std::string>> cases[] = {
      {root + "/abs/sub", true, root + "/real/sub"},
      {root + "/rel/../sub", true, root + "/real/sub"},  // ".." after the link, as the system does
      {root + "/real/sub/up/real", true, root + "/real"},
      {root + "/abs/new/../../x", true, root + "/x"},
      {root + "/dangling", true, root + "/nowhere/x"},
      {root + "/dangling", false, root + "/dangling"},
      {root + "/abs", false, root + "/abs"},
      {root + "/abs/", false, root + "/abs"},
      {root + "//real/./sub/", true, root + "/real/sub"},
      {"/../..", true, "/"},
      {root + "/loop", true, std::nullopt},
      {"relative/path", true, std::nullopt},
  };
  for (const auto& [input, follow, expected] : cases) EXPECT_EQ(host::resolve_path(input, follow), expected) << input;
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillmap
