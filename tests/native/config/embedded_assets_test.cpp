#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/asset_pack.hpp"
#include "config/asset_table.hpp"

namespace quillmap::config {
namespace {

// The table the build generated from the web UI must agree with the rules
// it is read by.
TEST(EmbeddedAssets, HoldsTheWebUiUnderItsOwnRules) {
  const AssetTable& table = embedded_asset_table();
  ASSERT_TRUE(table.find("/index.html"));
  ASSERT_TRUE(table.find("/edit.html"));
  EXPECT_EQ(table.asset_displacements.size(), (table.assets.size() + 4) / 5);

  for (const AssetEntry& entry : table.iter()) {
    EXPECT_EQ(table.find(entry.path), &entry) << entry.path;
    auto bytes = table.get(entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    if (entry.path.ends_with(".html")) {
      std::vector<std::string> inline_hashes;
      for (const auto& script : inline_scripts(*bytes)) inline_hashes.push_back(sha256_source(script));
      auto hashes = table.csp_hashes(entry.path);
      ASSERT_EQ(hashes.size(), table.global_hashes.size() + inline_hashes.size()) << entry.path;
      for (std::size_t i = 0; i < inline_hashes.size(); ++i) {
        EXPECT_EQ(hashes[table.global_hashes.size() + i].source, inline_hashes[i]) << entry.path;
      }
    }
  }
  // One hash per script file, in the build's file order (by path).
  std::vector<std::pair<std::string_view, std::string>> by_path;
  for (const AssetEntry& entry : table.iter())
    if (entry.path.ends_with(".js")) by_path.emplace_back(entry.path, sha256_source(*table.get(entry.path)));
  std::sort(by_path.begin(), by_path.end());
  ASSERT_EQ(table.global_hashes.size(), by_path.size());
  for (std::size_t i = 0; i < by_path.size(); ++i) {
    EXPECT_EQ(table.global_hashes[i].source, by_path[i].second) << by_path[i].first;
  }
}

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the build's embedding tool over `web`; with `max_file_size`, the files
// it writes may grow no larger than that, as on a full disk. Gives the exit
// status, -1 when it did not exit.
int embed_assets(const fs::path& web, const fs::path& out, const fs::path& cache,
                 std::optional<rlim_t> max_file_size = std::nullopt) {
  const std::string tool = QUILLMAP_BINARY_DIR "/embed_assets";
  pid_t child = fork();
  if (child == 0) {
    if (max_file_size) {
      rlimit limit{*max_file_size, *max_file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, SIG_IGN);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(tool.c_str(), tool.c_str(), "--quality", "1", "--cache", cache.c_str(), web.c_str(), out.c_str(),
          nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EmbedAssetsTool, AFullDiskFailsTheBuildAndLeavesNoEmptyFilesForTheNext) {
  std::string pattern = (fs::path(QUILLMAP_BINARY_DIR) / "embed-assets-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path root = pattern, web = root / "web", out = root / "out", cache = root / "cache";
  fs::create_directories(web);
  std::ofstream(web / "index.html") << "<html><script>boot()</script></html>";
  std::ofstream(web / "a.js") << "export const a = 1;";

  EXPECT_NE(embed_assets(web, out, cache, 0), 0);
  ASSERT_EQ(embed_assets(web, out, cache), 0);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(cache)) {
    const std::string stored = file_bytes(entry.path());
    EXPECT_TRUE(brotli_decompress({reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()}))
        << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
  EXPECT_FALSE(file_bytes(out / "embedded_assets.bin").empty());
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillmap::config
