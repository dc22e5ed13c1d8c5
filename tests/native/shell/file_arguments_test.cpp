#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/file_arguments.hpp"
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

}  // namespace
}  // namespace quillmap
