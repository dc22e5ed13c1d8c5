#pragma once

#include <string>
#include <string_view>

namespace quillmap::agent {

// `text` without the characters of the Unicode White_Space property at either
// end. The text is UTF-8; bytes that do not form such a character are kept.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillmap::agent
