#pragma once

#include <string>
#include <string_view>

namespace quillmap::host {

// Decodes file bytes as the Encoding Standard's UTF-8 decoder does: a
// leading byte-order mark is dropped and every invalid sequence (each
// maximal ill-formed subpart) becomes U+FFFD. The result is valid UTF-8.
std::string decode_utf8_text(std::string_view bytes);

}  // namespace quillmap::host
