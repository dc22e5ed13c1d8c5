#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillmap::shell {

// Standard base64 (alphabet "+" and "/", "=" padding required) decoded
// strictly: any other character, a wrong length, misplaced padding or
// non-zero unused bits fail with std::invalid_argument, whose text names
// the problem and its offset. Nothing is skipped.
std::vector<std::uint8_t> decode_base64_strict(std::string_view text);

}  // namespace quillmap::shell
