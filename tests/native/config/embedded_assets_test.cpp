#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace quillmap::config
