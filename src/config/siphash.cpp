#include "config/siphash.hpp"

#include <bit>

namespace quillmap::config {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }

  std::uint64_t finish(int rounds) {
    for (int i = 0; i < rounds; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t load_le(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(bytes[i]) << (8 * i);
  return word;
}

}  // namespace

SipHash128 siphash_128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                       std::span<const std::uint8_t> message) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const std::size_t size = message.size();
  const std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(message.data() + i, 8), c_rounds);
  std::uint64_t last = (std::uint64_t(size & 0xff) << 56) | load_le(message.data() + whole, size - whole);
  s.compress(last, c_rounds);
  s.v2 ^= 0xee;
  SipHash128 out{};
  out.h1 = s.finish(d_rounds);
  s.v1 ^= 0xdd;
  out.h2 = s.finish(d_rounds);
  return out;
}

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash_128(1, 3, k0, k1,
                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace quillmap::config
