#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillmap::config {

// The two 64-bit halves of a 128-bit SipHash result, in output order.
struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

// SipHash-c-d with 128-bit output (Aumasson and Bernstein), keyed with the
// two 64-bit words `k0` and `k1`.
SipHash128 siphash_128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                       std::span<const std::uint8_t> message);

// SipHash-1-3-128 of the bytes of `text`.
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text);

}  // namespace quillmap::config
