#include "config/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#include "config/siphash.hpp"

namespace quillmap::config {
namespace {

struct KeyHashes {
  std::uint32_t g, f1, f2;
};

KeyHashes hashes_of(std::string_view key, std::uint64_t hash_key) {
  SipHash128 h = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::uint32_t displaced(const KeyHashes& h, Displacement d, std::uint32_t n) {
  // Sum and product wrap at 2^32 before the final modulo.
  std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  return mixed % n;
}

}  // namespace

std::uint32_t perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                std::span<const Displacement> displacements,
                                std::uint32_t entry_count) {
  KeyHashes h = hashes_of(key, hash_key);
  Displacement d = displacements[h.g % displacements.size()];
  return displaced(h, d, entry_count);
}

std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys,
                                                    std::uint64_t hash_key) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  PerfectHashLayout layout{hash_key, {}, {}};
  if (n == 0) return layout;
  const std::uint32_t m = (n + 4) / 5;

  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (std::string_view key : keys) hashes.push_back(hashes_of(key, hash_key));

  std::vector<std::vector<std::uint32_t>> buckets(m);
  for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % m].push_back(i);
  std::vector<std::uint32_t> bucket_order(m);
  std::iota(bucket_order.begin(), bucket_order.end(), 0u);
  std::stable_sort(bucket_order.begin(), bucket_order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  constexpr std::uint32_t kFree = UINT32_MAX;
  layout.displacements.assign(m, Displacement{0, 0});
  layout.order.assign(n, kFree);
  // Slots tried for the current pair, tagged with the attempt that took them.
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t attempt = 0;
  std::vector<std::uint32_t> slots;

  for (std::uint32_t b : bucket_order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++attempt;
        slots.clear();
        bool fits = true;
        for (std::uint32_t key : bucket) {
          std::uint32_t slot = displaced(hashes[key], {d1, d2}, n);
          if (layout.order[slot] != kFree || tried[slot] == attempt) {
            fits = false;
            break;
          }
          tried[slot] = attempt;
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < bucket.size(); ++i) layout.order[slots[i]] = bucket[i];
        layout.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

PerfectHashLayout build_perfect_hash_retrying(std::span<const std::string_view> keys,
                                              std::uint64_t first_key) {
  std::unordered_set<std::string_view> seen(keys.begin(), keys.end());
  if (seen.size() != keys.size()) throw std::runtime_error("duplicate keys in a perfect-hash map");
  std::uint64_t key = first_key;
  for (;;) {
    if (auto layout = build_perfect_hash(keys, key)) return std::move(*layout);
    // splitmix64 step: a fresh, reproducible key.
    key += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = key;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    key = z ^ (z >> 31);
  }
}

}  // namespace quillmap::config
