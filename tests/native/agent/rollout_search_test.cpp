/*
 * Checks the search for a Codex rollout file by session id and the recursive walk that collects
 * such files, on small trees built in a scratch folder. Each test lays out files, links or
 * permissions first and then compares the path found, or nullopt, with the one expected. Together
 * they pin down which match wins, how the id must sit in the file name, how links are treated, and
 * what happens with folders that are absent or can't be read.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent/rollout_search.hpp"
#include "scratch_folder.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders too, so a test can name a deep path in one step. The temporary
// stream closes the file at once.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "{}\n";
}

// The entries of `folder` in the order the operating system lists them.
std::vector<std::string> listing_order(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

TEST(RolloutSearch, FirstMatchInDepthFirstListingOrder) {
  testing::ScratchFolder scratch;
  const fs::path root = scratch.path() / "sessions";
  // Three equally good matches, so that only the order of the search decides which one is
  // returned.
  for (const char* folder : {"a", "b", "c"}) touch(root / folder / "deep" / "rollout-x-1f.jsonl");
  touch(root / "rollout-1F.JSONL");
  touch(root / "notes.json");

  const auto order = listing_order(root);
  std::string first_folder;
  // The order of a listing depends on the file system, so the expected folder is worked out here
  // and not fixed as "a". Plain files are skipped, since the match lies inside the first folder
  // listed.
  for (const auto& name : order) {
    if (fs::is_directory(root / name)) {
      first_folder = name;
      break;
    }
  }
  EXPECT_EQ(find_codex_rollout_file(root, "1f"), root / first_folder / "deep" / "rollout-x-1f.jsonl");
  EXPECT_EQ(find_codex_rollout_file(root, "1F"), std::nullopt);  // the extension is case-sensitive

  // The three files under "deep" count; "rollout-1F.JSONL" and "notes.json" don't, because neither
  // ends in ".jsonl".
  std::vector<fs::path> files;
  walk_files_recursive(root, files);
  EXPECT_EQ(files.size(), 3u);
}

TEST(RolloutSearch, TheIdMustBeAWholePartOfTheName) {
  testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  touch(root / "rollout-2026-ba.jsonl");
  touch(root / "xa.jsonl");
  // In "rollout-2026-ba" the "a" follows a "b", and in "xa" an "x", so neither counts as the id.
  // "ba" and "2026-ba" both follow a hyphen and reach the end of the name, so both match.
  EXPECT_EQ(find_codex_rollout_file(root, "a"), std::nullopt);
  EXPECT_EQ(find_codex_rollout_file(root, "ba"), root / "rollout-2026-ba.jsonl");
  EXPECT_EQ(find_codex_rollout_file(root, "2026-ba"), root / "rollout-2026-ba.jsonl");
  // A name that is nothing but the id matches as well.
  touch(root / "a.jsonl");
  EXPECT_EQ(find_codex_rollout_file(root, "a"), root / "a.jsonl");
}

TEST(RolloutSearch, LinksStayInsideAndCyclesEnd) {
  testing::ScratchFolder scratch;
  const fs::path root = scratch.path() / "sessions";
  const fs::path outside = scratch.path() / "outside";
  touch(outside / "rollout-0a.jsonl");
  touch(root / "real" / "rollout-0b.jsonl");
  // Four links: a folder and a file that lead outside the root, a loop from "real" back to the
  // root, and a second name for "real". The first two must not be followed, and the others must
  // neither hang the walk nor list a file twice.
  fs::create_directory_symlink(outside, root / "out");
  fs::create_symlink(outside / "rollout-0a.jsonl", root / "rollout-0a.jsonl");
  fs::create_directory_symlink(root, root / "real" / "loop");
  fs::create_directory_symlink(root / "real", root / "alias");

  EXPECT_EQ(find_codex_rollout_file(root, "0a"), std::nullopt);
  std::vector<fs::path> files;
  walk_files_recursive(root, files);
  ASSERT_EQ(files.size(), 1u);  // the folder "real" is walked once, through whichever name comes first
  EXPECT_EQ(files[0].filename(), "rollout-0b.jsonl");
}

TEST(RolloutSearch, UnreadableFoldersArePassedOver) {
  testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  touch(root / "closed" / "rollout-aa.jsonl");
  touch(root / "open" / "rollout-aa.jsonl");
  // A root that does not exist gives nullopt, not an exception.
  EXPECT_EQ(find_codex_rollout_file(scratch.path() / "none", "aa"), std::nullopt);
  fs::permissions(root / "closed", fs::perms::none);
  // A privileged user can open the folder in spite of its permissions, and the test would then
  // prove nothing. The open is tried to find out, and the test is skipped if it works.
  if (DIR* readable = opendir((root / "closed").c_str())) {
    closedir(readable);
    fs::permissions(root / "closed", fs::perms::owner_all);
    GTEST_SKIP() << "running with the right to read any folder";
  }
  EXPECT_EQ(find_codex_rollout_file(root, "aa"), root / "open" / "rollout-aa.jsonl");
  // The scratch folder restores the permissions of its own top folder only, so "closed" must be
  // made accessible again here or its contents could not be removed.
  fs::permissions(root / "closed", fs::perms::owner_all);
}

}  // namespace
}  // namespace quillmap::agent
