#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/plugins/updater/replace_file.hpp"

namespace quillmap {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillmap-replace-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "bin");
    write(target(), "old program");
    fs::permissions(target(), fs::perms(0755));
    write(source(), "new program");
    fs::permissions(source(), fs::perms(0600));
  }
  void TearDown() override {
    fs::permissions(root_ / "bin", fs::perms(0755));
    fs::remove_all(root_);
  }

  std::string target() const { return (root_ / "bin/app").string(); }
  std::string source() const { return (root_ / "download").string(); }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t entries() const { return std::distance(fs::directory_iterator(root_ / "bin"), {}); }

  fs::path root_;
};

TEST_F(ReplaceFileTest, ReplacesInOneRenameKeepingThePermissions) {
  std::string seen;
  host::replace_file(target(), source(), [&](auto piece) { seen.append(piece.begin(), piece.end()); }, [] {});
  EXPECT_EQ(seen, "new program");
  EXPECT_EQ(read(target()), "new program");
  EXPECT_EQ(fs::status(target()).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, ACommitThatThrowsLeavesTheOldFileAndNoCopy) {
  EXPECT_THROW(host::replace_file(target(), source(), {}, [] { throw std::runtime_error("bad signature"); }),
               std::runtime_error);
  EXPECT_EQ(read(target()), "old program");
  EXPECT_EQ(entries(), 1u);
  // A source that cannot be read changes nothing either.
  EXPECT_THROW(host::replace_file(target(), (root_ / "missing").string(), {}, [] {}), std::runtime_error);
  EXPECT_EQ(read(target()), "old program");
}

TEST_F(ReplaceFileTest, RefusesProgramsThatCannotReplaceThemselves) {
  auto refusal = [](const std::string& path) -> std::string {
    try {
      host::check_replaceable(path);
      return "replaceable";
    } catch (const std::runtime_error& error) {
      return error.what();
    }
  };
  EXPECT_EQ(refusal(target()), "replaceable");
  EXPECT_EQ(refusal("/usr/bin/app"), "Updating is not supported here: /usr/bin/app is in a system location");
  EXPECT_EQ(refusal(target() + " (deleted)"),
            "Updating is not supported here: " + target() + " (deleted) was removed while running");
  EXPECT_EQ(refusal(""), "Updating is not supported here: (unknown) has no known path");
  if (geteuid() != 0) {
    fs::permissions(root_ / "bin", fs::perms(0555));
    EXPECT_EQ(refusal(target()),
              "Updating is not supported here: " + target() + " is in a folder this user cannot write");
  }
}

}  // namespace
}  // namespace quillmap
