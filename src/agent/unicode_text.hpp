#pragma once

#include <string>
#include <string_view>

namespace quillmap::agent {

// `text` without the characters of the Unicode White_Space property at either
// end. The text is UTF-8; bytes that do not form such a character are kept.
std::string_view trim_white_space(std::string_view text);

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace quillmap::agent
