#pragma once

#include <string>
#include <string_view>

namespace quillmap::runtime {

// `bytes` as valid UTF-8, read as the Encoding Standard's UTF-8 decoder
// reads them: each maximal ill-formed subpart (the Unicode practice, so
// "E0 80" is two) becomes one U+FFFD; well-formed sequences are kept.
std::string to_utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (to_utf8_lossy would keep them as
// they are).
bool is_valid_utf8(std::string_view bytes);

// File bytes as text: a leading byte-order mark is dropped, the rest is
// read as by to_utf8_lossy.
std::string decode_utf8_text(std::string_view bytes);

}  // namespace quillmap::runtime
