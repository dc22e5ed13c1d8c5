#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillmap::config {

// One displacement pair of a hash-and-displace perfect-hash map.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The slot of `key` in a map of `entry_count` entries built with `hash_key`
// and `displacements`. The caller compares the entry found there with the
// key: a key that is not in the map lands on some other entry's slot.
std::uint32_t perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                std::span<const Displacement> displacements,
                                std::uint32_t entry_count);

// A built map: the displacement pairs and, for every slot, the index of the
// input key placed there.
struct PerfectHashLayout {
  std::uint64_t hash_key;
  std::vector<Displacement> displacements;
  std::vector<std::uint32_t> order;
};

// Places distinct `keys` with `hash_key`: ceil(n / 5) buckets, the fullest
// bucket first, and for each the first (d1, d2) that puts all its keys on
// free slots. Nothing when some bucket finds no pair.
std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys,
                                                    std::uint64_t hash_key);

// The key the asset maps are built with.
inline constexpr std::uint64_t kAssetHashKey = 0xE207DE9EB6020399ULL;

// `build_perfect_hash` with `first_key`, then with further keys derived from
// it until one succeeds. Throws std::runtime_error for duplicate keys.
PerfectHashLayout build_perfect_hash_retrying(std::span<const std::string_view> keys,
                                              std::uint64_t first_key = kAssetHashKey);

}  // namespace quillmap::config
