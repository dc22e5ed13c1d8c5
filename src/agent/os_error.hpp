#pragma once

#include <string>

namespace quillmap::agent {

// The operating system's text for `code` as the session commands report it:
// "No such file or directory (os error 2)".
std::string os_error_text(int code);

// What a reader reports for bytes that are not valid UTF-8.
inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

}  // namespace quillmap::agent
