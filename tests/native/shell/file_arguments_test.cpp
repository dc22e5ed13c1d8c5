#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/capabilities.hpp"
#include "host/plugins/fs.hpp"
#include "shell/file_arguments.hpp"
#include "shell/setup.hpp"
#include "shell/shell_fixture.hpp"

namespace quillmap {
namespace {

using Paths = std::vector<std::string>;

Paths filtered(const Paths& args) { return shell::filter_raviviz_paths(shell::collect_existing_paths(args)); }

TEST(FileArgumentsTest, KeepsExistingRavivizPathsInOrder) {
  testing::TempDir dir;
  std::string upper = dir.file("diagram.MMD"), notes = dir.file("notes.txt"), chart = dir.file("chart.raviviz"),
              hidden = dir.file(".mmd"), dotted = dir.file("a.b.mmd"), plain = dir.file("mmd");
  std::string folder = (dir.path / "folder.mmd").string();
  std::filesystem::create_directory(folder);
  std::string not_utf8 = dir.file("bad\xff.mmd");
  std::string missing = (dir.path / "x.mmd").string();

  EXPECT_EQ(filtered({"quillmap", upper, missing, notes, chart}), (Paths{upper, chart}));
  // Existence is tested, not the kind of entry; the same file twice stays twice.
  EXPECT_EQ(filtered({"quillmap", folder, folder + "/", chart, chart}), (Paths{folder, folder + "/", chart, chart}));
  EXPECT_EQ(filtered({"quillmap", hidden, dotted, plain, not_utf8}), (Paths{dotted}));
  // The program path is never a file, even when it is one.
  EXPECT_EQ(filtered({chart}), Paths{});
  EXPECT_EQ(shell::filter_raviviz_paths({"/a/b.MmD", "/a/b.RAVIVIZ", "/a/b.mmd.bak", "/a.mmd/b", "rel/c.mmd"}),
            (Paths{"/a/b.MmD", "/a/b.RAVIVIZ", "rel/c.mmd"}));
}

TEST(FileArgumentsTest, LaterLaunchPathsAreResolvedInItsOwnFolder) {
  EXPECT_EQ(shell::absolute_arguments({"quillmap", "a.mmd", "/abs/b.mmd", "../c.mmd"}, "/home/u/work"),
            (Paths{"quillmap", "/home/u/work/a.mmd", "/abs/b.mmd", "/home/u/work/../c.mmd"}));
  EXPECT_EQ(shell::absolute_arguments({"quillmap", "a.mmd"}, "/"), (Paths{"quillmap", "/a.mmd"}));
  // Without that folder a relative path is dropped, never looked up in ours.
  EXPECT_EQ(shell::absolute_arguments({"quillmap", "a.mmd", "/b.mmd"}, ""), (Paths{"quillmap", "/b.mmd"}));
  EXPECT_EQ(shell::absolute_arguments({"quillmap", "a.mmd"}, "relative"), (Paths{"quillmap"}));

  testing::TempDir dir;
  std::string file = dir.file("here.mmd");
  EXPECT_EQ(filtered(shell::absolute_arguments({"quillmap", "here.mmd"}, dir.path.string())), (Paths{file}));
}

// Files named on a command line that lie outside the home folder become
// reachable for the page, as dropped files do; nothing else does.
TEST(FileArgumentsTest, NamedFilesOutsideHomeJoinTheFileScope) {
  testing::TempDir home, elsewhere, later;
  testing::ScopedEnv home_env("HOME", home.path.c_str());
  const std::string named = elsewhere.file("named.mmd"), sibling = elsewhere.file("sibling.mmd");
  const std::string handed = later.file("handed.mmd"), notes = later.file("notes.txt");

  std::vector<std::string> args = {"quillmap", named};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  host::Builder builder(static_cast<int>(argv.size()), argv.data());
  builder.manage(std::make_shared<shell::OpenedFiles>());
  const auto patterns = config::fs_scope_patterns();
  builder.plugin(std::make_unique<host::FsPlugin>(patterns.allow, patterns.deny));
  host::Context context;
  context.identifier = "com.orvendel.quillmap";
  auto app = builder.build(std::move(context));
  host::FsScope& scope = app->plugin<host::FsPlugin>()->scope();
  auto allows = [&](const std::string& path) { return scope.allows(*host::resolve_path(path)); };
  ASSERT_FALSE(allows(named));

  shell::append_startup_files(*app);
  EXPECT_TRUE(allows(named));
  EXPECT_FALSE(allows(sibling));

  // A later launch, with paths relative to its own folder.
  shell::handle_second_instance(*app, {"quillmap", "handed.mmd", "notes.txt"}, later.path.string());
  EXPECT_TRUE(allows(handed));
  EXPECT_FALSE(allows(notes));
}

}  // namespace
}  // namespace quillmap
