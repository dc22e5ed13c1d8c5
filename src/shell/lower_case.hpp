#pragma once

#include <string>
#include <string_view>

namespace quillmap::shell {

// `text` in lower case by the full Unicode rules. Bytes that are not valid
// UTF-8 become U+FFFD first.
std::string lower_case(std::string_view text);

}  // namespace quillmap::shell
