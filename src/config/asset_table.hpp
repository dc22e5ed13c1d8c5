#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/perfect_hash.hpp"

namespace quillmap::config {

// One file of the web UI: its absolute path ("/index.html") and its bytes as
// one Brotli stream.
struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;
};

enum class HashKind { Script, Style };

// A hash source ready for a security policy: "'sha256-<base64>'".
struct HashSource {
  HashKind kind;
  std::string_view source;
};

// The hashes of the inline scripts of one HTML page.
struct PageHashes {
  std::string_view path;
  std::span<const HashSource> hashes;
};

// The embedded web UI: every file in a perfect-hash map, the hash of every
// script file, and a second perfect-hash map from page path to the hashes
// of its inline scripts. Constant data, generated at build time.
struct AssetTable {
  std::uint64_t asset_key = kAssetHashKey;
  std::span<const Displacement> asset_displacements;
  std::span<const AssetEntry> assets;
  std::span<const HashSource> global_hashes;
  std::uint64_t page_key = kAssetHashKey;
  std::span<const Displacement> page_displacements;
  std::span<const PageHashes> pages;

  // The stored entry of `path`, compared by exact bytes.
  const AssetEntry* find(std::string_view path) const;
  // The file's bytes, decompressed anew on every call.
  std::optional<std::string> get(std::string_view path) const;
  // Every (path, stored bytes) pair in entry order, not decompressed.
  std::span<const AssetEntry> iter() const { return assets; }
  // The global script hashes in table order, then those of `page` when it
  // is a page with inline scripts.
  std::vector<HashSource> csp_hashes(std::string_view page) const;
};

// The table the build generated from the web UI.
const AssetTable& embedded_asset_table();

// Decompresses one Brotli stream; nothing when it is damaged.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace quillmap::config
