#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "config/perfect_hash.hpp"
#include "config/siphash.hpp"

namespace quillmap::config {
namespace {

std::string output_hex(SipHash128 h) {
  // The reference output: h1, then h2, each little-endian.
  std::string text;
  char byte[3];
  for (std::uint64_t word : {h.h1, h.h2}) {
    for (int i = 0; i < 8; ++i) {
      std::snprintf(byte, sizeof byte, "%02x", unsigned((word >> (8 * i)) & 0xff));
      text += byte;
    }
  }
  return text;
}

struct Vector {
  std::size_t length;
  const char* expected;
};

// Key 00 01 .. 0f, message 00 01 .. (length - 1).
std::string hash_hex(int c, int d, std::size_t length) {
  std::vector<std::uint8_t> message(length);
  std::iota(message.begin(), message.end(), 0);
  return output_hex(siphash_128(c, d, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, message));
}

TEST(SipHash, MatchesKnownVectors) {
  struct Rounds {
    int c, d;
    std::vector<Vector> vectors;
  };
  const Rounds cases[] = {
      // SipHash-2-4-128: vectors_sip128 of the reference implementation.
      {2, 4, {{0, "a3817f04ba25a8e66df67214c7550293"}, {1, "da87c1d86b99af44347659119b22fc45"},
              {7, "a1f1ebbed8dbc153c0b84aa61ff08239"}, {8, "3b62a9ba6258f5610f83e264f31497b4"},
              {15, "5493e99933b0a8117e08ec0f97cfc3d9"}, {16, "6ee2a4ca67b054bbfd3315bf85230577"},
              {63, "5150d1772f50834a503e069a973fbd7c"}}},
      // SipHash-1-3-128: OpenSSL's SIPHASH MAC with c-rounds 1, d-rounds 3, size 16.
      {1, 3, {{0, "e77ebcb22788a5befd62db6add303001"}, {1, "fc6f370460d3eda85e0573cc2b2ff063"},
              {7, "1084b923f2aae0c3a62f2ec80848ab77"}, {8, "aa12fee1d5e3dab4724f16ab35f9c799"},
              {15, "c17e5505b2bd526c2921cdec1e7e0109"}, {16, "d0a8d95715518eebb513b0f83d9e1793"},
              {63, "4c5800e34efe426f079f6b0aa75260ad"}}},
  };
  for (const Rounds& r : cases) {
    for (const Vector& v : r.vectors) EXPECT_EQ(hash_hex(r.c, r.d, v.length), v.expected) << r.c << "-" << r.d << " " << v.length;
  }
}

TEST(PerfectHash, PlacesTheThreePagesAsKnown) {
  const std::array<std::string_view, 3> pages = {"/index.html", "/edit.html", "/404.html"};
  auto layout = build_perfect_hash(pages, kAssetHashKey);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->displacements.size(), 1u);
  EXPECT_EQ(layout->displacements[0].d1, 2u);
  EXPECT_EQ(layout->displacements[0].d2, 0u);
  std::vector<std::string_view> slots;
  for (std::uint32_t index : layout->order) slots.push_back(pages[index]);
  EXPECT_EQ(slots, (std::vector<std::string_view>{"/404.html", "/index.html", "/edit.html"}));
}

TEST(PerfectHash, FindsEveryKeyAtItsOwnSlot) {
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) names.push_back("/_app/immutable/chunks/c" + std::to_string(i * 7919) + ".js");
  std::vector<std::string_view> keys(names.begin(), names.end());
  PerfectHashLayout layout = build_perfect_hash_retrying(keys);
  EXPECT_EQ(layout.displacements.size(), 120u);
  for (std::uint32_t slot = 0; slot < layout.order.size(); ++slot) {
    std::string_view key = keys[layout.order[slot]];
    EXPECT_EQ(perfect_hash_slot(key, layout.hash_key, layout.displacements, 600), slot) << key;
  }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
  const std::array<std::string_view, 2> keys = {"/a", "/a"};
  EXPECT_THROW(build_perfect_hash_retrying(keys), std::runtime_error);
}

}  // namespace
}  // namespace quillmap::config
