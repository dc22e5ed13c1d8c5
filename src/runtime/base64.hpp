#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillmap::runtime {

// Standard base64 (alphabet "+" and "/", "=" padding required) decoded
// strictly: any other character, a wrong length, misplaced padding or
// non-zero unused bits fail with std::invalid_argument, whose text names
// the problem and its offset ("Invalid symbol 58, offset 4."). Nothing is
// skipped, so a text decodes only when it is the one encoding of its bytes.
std::vector<std::uint8_t> decode_base64_strict(std::string_view text);

}  // namespace quillmap::runtime
