#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_pack.hpp"
#include "config/asset_table.hpp"
#include "config/perfect_hash.hpp"

namespace quillmap::testing {

// An asset table built from files in memory the way the build builds the
// embedded one, owning its storage.
class AssetFixture {
 public:
  explicit AssetFixture(std::map<std::string, std::string> files) {
    for (auto& [path, bytes] : files) {
      paths_.push_back(path);
      stored_.push_back(config::brotli_compress(bytes, 5));
      if (path.ends_with(".js")) global_sources_.push_back(config::sha256_source(bytes));
      if (path.ends_with(".html")) {
        auto scripts = config::inline_scripts(bytes);
        if (scripts.empty()) continue;
        page_paths_.push_back(path);
        page_sources_.emplace_back();
        for (auto& s : scripts) page_sources_.back().push_back(config::sha256_source(s));
      }
    }
    std::vector<std::string_view> keys(paths_.begin(), paths_.end());
    auto layout = config::build_perfect_hash_retrying(keys);
    asset_displacements_ = layout.displacements;
    for (std::uint32_t i : layout.order) {
      entries_.push_back({paths_[i], {reinterpret_cast<const std::uint8_t*>(stored_[i].data()), stored_[i].size()}});
    }
    for (auto& s : global_sources_) global_hashes_.push_back({config::HashKind::Script, s});
    page_hashes_.resize(page_sources_.size());
    for (std::size_t p = 0; p < page_sources_.size(); ++p) {
      for (auto& s : page_sources_[p]) page_hashes_[p].push_back({config::HashKind::Script, s});
    }
    std::vector<std::string_view> page_keys(page_paths_.begin(), page_paths_.end());
    auto page_layout = config::build_perfect_hash_retrying(page_keys);
    page_displacements_ = page_layout.displacements;
    for (std::uint32_t i : page_layout.order) pages_.push_back({page_paths_[i], page_hashes_[i]});

    table_.asset_key = layout.hash_key;
    table_.asset_displacements = asset_displacements_;
    table_.assets = entries_;
    table_.global_hashes = global_hashes_;
    table_.page_key = page_layout.hash_key;
    table_.page_displacements = page_displacements_;
    table_.pages = pages_;
  }

  const config::AssetTable& table() const { return table_; }

 private:
  std::vector<std::string> paths_, stored_, global_sources_, page_paths_;
  std::vector<std::vector<std::string>> page_sources_;
  std::vector<config::Displacement> asset_displacements_, page_displacements_;
  std::vector<config::AssetEntry> entries_;
  std::vector<config::HashSource> global_hashes_;
  std::vector<std::vector<config::HashSource>> page_hashes_;
  std::vector<config::PageHashes> pages_;
  config::AssetTable table_;
};

}  // namespace quillmap::testing
