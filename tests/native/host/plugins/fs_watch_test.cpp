#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "host/plugins/fs_watch.hpp"

namespace quillmap {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class FsWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillmap-watch-XXXXXX";
    dir_ = mkdtemp(pattern);
    watches_ = std::make_unique<host::FolderWatches>(
        [this](const std::string& owner, std::uint32_t id, const json& event) {
          delivered_.push_back({{"owner", owner}, {"id", id}, {"event", event}});
        });
  }
  void TearDown() override {
    watches_.reset();
    fs::remove_all(dir_);
  }

  // Runs the main loop for `ms` milliseconds.
  void pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
  }

  // Runs the main loop until something is delivered (for at most three
  // seconds, the machine may be busy), then a little longer for the rest.
  std::vector<json> next_events() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (delivered_.empty() && std::chrono::steady_clock::now() < end) pump(10);
    pump(100);
    return events();
  }

  std::vector<json> events() {
    std::vector<json> out;
    for (const json& d : delivered_) out.push_back(d["event"]);
    delivered_.clear();
    return out;
  }

  std::string dir_;
  std::unique_ptr<host::FolderWatches> watches_;
  std::vector<json> delivered_;
};

json event(json type, std::vector<std::string> paths) {
  return {{"type", std::move(type)}, {"paths", std::move(paths)}, {"attrs", json::object()}};
}

TEST_F(FsWatchTest, GathersChangesAndDeliversThemInOrder) {
  const std::uint32_t id = watches_->watch("main", {dir_}, 200);
  pump(100);
  std::ofstream(dir_ + "/a.mmd") << "x";
  fs::create_directory(dir_ + "/folder");
  pump(50);
  EXPECT_TRUE(delivered_.empty());  // still gathering
  pump(400);
  ASSERT_FALSE(delivered_.empty());
  EXPECT_EQ(delivered_[0]["owner"], "main");
  EXPECT_EQ(delivered_[0]["id"], id);
  auto first = events();
  EXPECT_EQ(first[0], event({{"create", {{"kind", "file"}}}}, {dir_ + "/a.mmd"}));
  EXPECT_NE(std::find(first.begin(), first.end(), event({{"create", {{"kind", "folder"}}}}, {dir_ + "/folder"})),
            first.end());

  fs::rename(dir_ + "/a.mmd", dir_ + "/b.mmd");
  pump(500);
  EXPECT_EQ(events(), std::vector<json>{event({{"modify", {{"kind", "rename"}, {"mode", "both"}}}},
                                              {dir_ + "/a.mmd", dir_ + "/b.mmd"})});

  fs::remove(dir_ + "/b.mmd");
  pump(500);
  EXPECT_EQ(events(), std::vector<json>{event({{"remove", {{"kind", "any"}}}}, {dir_ + "/b.mmd"})});
}

// The watch stays on the folder it was given: a link put in its place, once
// the folder is gone, never brings the changes of the link's target.
TEST_F(FsWatchTest, StaysOnTheFolderItOpened) {
  fs::create_directory(dir_ + "/watched");
  fs::create_directory(dir_ + "/elsewhere");
  watches_->watch("main", {dir_ + "/watched"}, 50);
  pump(100);
  fs::remove(dir_ + "/watched");
  fs::create_directory_symlink(dir_ + "/elsewhere", dir_ + "/watched");
  // The file monitors look for vanished folders every four seconds.
  for (int i = 0; i < 12; ++i) {
    std::ofstream(dir_ + "/elsewhere/secret-" + std::to_string(i)) << "x";
    pump(500);
  }
  for (const json& e : events()) EXPECT_EQ(e["paths"][0].get<std::string>().find("secret"), std::string::npos) << e;
}

TEST_F(FsWatchTest, WatchesAFileThroughItsFolder) {
  std::ofstream(dir_ + "/a.mmd") << "x";
  watches_->watch("main", {dir_ + "/a.mmd"}, 50);
  pump(100);
  std::ofstream(dir_ + "/b.mmd") << "x";
  std::ofstream(dir_ + "/a.mmd", std::ios::app) << "y";
  auto seen = next_events();
  ASSERT_FALSE(seen.empty());
  for (const json& e : seen) EXPECT_EQ(e["paths"][0], dir_ + "/a.mmd") << e;
  // Replaced by a rename, as editors save.
  std::ofstream(dir_ + "/.a.tmp") << "z";
  fs::rename(dir_ + "/.a.tmp", dir_ + "/a.mmd");
  EXPECT_EQ(next_events(), std::vector<json>{event({{"modify", {{"kind", "rename"}, {"mode", "both"}}}},
                                                   {dir_ + "/.a.tmp", dir_ + "/a.mmd"})});
}

TEST_F(FsWatchTest, MergesRepeatsWithinOneGathering) {
  const std::uint32_t id = watches_->watch("main", {dir_}, 100);
  // File names need not be UTF-8.
  for (const std::string& name : {std::string("a.mmd"), std::string("b\xff.mmd"), std::string("a.mmd")}) {
    watches_->record(id, event({{"modify", {{"kind", "data"}, {"mode", "any"}}}}, {dir_ + "/" + name}));
    watches_->record(id, event({{"modify", {{"kind", "data"}, {"mode", "any"}}}}, {dir_ + "/" + name}));
  }
  pump(300);
  EXPECT_EQ(events(), (std::vector<json>{event({{"modify", {{"kind", "data"}, {"mode", "any"}}}}, {dir_ + "/a.mmd"}),
                                         event({{"modify", {{"kind", "data"}, {"mode", "any"}}}}, {dir_ + "/b\xff.mmd"})}));
  // A new gathering reports the same change again.
  watches_->record(id, event({{"modify", {{"kind", "data"}, {"mode", "any"}}}}, {dir_ + "/a.mmd"}));
  pump(300);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(FsWatchTest, StopsOnUnwatchAndWithItsPage) {
  const std::uint32_t id = watches_->watch("main", {dir_}, 50);
  watches_->watch("other", {dir_}, 50);
  pump(100);
  EXPECT_TRUE(watches_->unwatch(id));
  EXPECT_FALSE(watches_->unwatch(id));
  std::ofstream(dir_ + "/a.mmd") << "x";
  pump(300);
  for (const json& d : delivered_) EXPECT_EQ(d["owner"], "other");
  EXPECT_FALSE(delivered_.empty());
  watches_->drop_owner("other");
  EXPECT_EQ(watches_->size(), 0u);
  delivered_.clear();
  std::ofstream(dir_ + "/b.mmd") << "x";
  pump(300);
  EXPECT_TRUE(delivered_.empty());
}

}  // namespace
}  // namespace quillmap
