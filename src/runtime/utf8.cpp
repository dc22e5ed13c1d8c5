#include "runtime/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quillmap::runtime {
namespace {

// What a lead byte starts: the sequence's length (0: not a lead byte) and the
// bounds of its second byte, which rule out overlong forms, surrogates and
// code points past U+10FFFF. Later bytes lie in 0x80..0xBF.
struct Lead {
  std::size_t length;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr Lead lead_of(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, lead == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80}, lead == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, lead == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80}, lead == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
  return {0, 0, 0};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Plain ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    const auto [length, low, high] = lead_of(lead);
    if (length == 0) return false;
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Lead sequence = lead_of(lead);
    if (sequence.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    const std::size_t needed = sequence.length - 1;
    std::uint8_t lower = sequence.low, upper = sequence.high;
    std::size_t seen = 1;
    while (seen <= needed && i + seen < bytes.size()) {
      const auto c = static_cast<std::uint8_t>(bytes[i + seen]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (seen == needed + 1) {
      out.append(bytes.substr(i, seen));
    } else {
      // The bytes that were consumed form one ill-formed subpart; the byte
      // that broke the sequence starts anew.
      out += kReplacement;
    }
    i += seen;
  }
  return out;
}

std::string decode_utf8_text(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return to_utf8_lossy(bytes);
}

}  // namespace quillmap::runtime
