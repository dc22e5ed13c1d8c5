#include "runtime/base64.hpp"

#include <array>
#include <string>

namespace quillmap::runtime {
namespace {

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> table{};
  for (int& v : table) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kTable = make_table();

[[noreturn]] void invalid_symbol(unsigned char c, std::size_t offset) {
  throw std::invalid_argument("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::vector<std::uint8_t> decode_base64_strict(std::string_view text) {
  // Symbols are reported before the length, so that a stray prefix or
  // blank is named where it is.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Padding only in the last two places of the last quantum.
      if (i + 2 < text.size() || text.size() % 4 != 0) invalid_symbol(c, i);
      ++padding;
    } else if (kTable[c] < 0 || padding > 0) {
      invalid_symbol(c, i);
    }
  }
  if (text.size() % 4 != 0) throw std::invalid_argument("Invalid input length.");

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t quantum = 0;
    std::size_t symbols = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      unsigned char c = static_cast<unsigned char>(text[i + j]);
      quantum <<= 6;
      if (c != '=') {
        quantum |= static_cast<std::uint32_t>(kTable[c]);
        ++symbols;
      }
    }
    std::size_t bytes = symbols - 1;  // 4 symbols: 3 bytes, 3: 2, 2: 1
    if (symbols < 2) throw std::invalid_argument("Invalid padding.");
    // The bits past the last byte must be zero, or the text is not the
    // one encoding of its bytes.
    std::uint32_t unused = quantum & ((1u << (8 * (3 - bytes))) - 1u);
    if (unused != 0) {
      std::size_t last = i + symbols - 1;
      throw std::invalid_argument("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                                  ", offset " + std::to_string(last) + ".");
    }
    for (std::size_t b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(quantum >> (16 - 8 * b)));
  }
  return out;
}

}  // namespace quillmap::runtime
