#pragma once

#include <cstddef>
#include <string_view>

namespace quillmap::runtime {

// Deepest nesting of arrays and objects accepted in JSON from outside. Copying and
// writing a JSON value recurse once per level, so a text nested a few
// hundred thousand levels deep would overflow the stack of the thread that
// handles it; such a text is refused like a malformed one.
inline constexpr std::size_t kMaxJsonNesting = 128;

// True when the arrays and objects of the JSON text `text` nest no deeper
// than `limit`. Brackets inside strings do not count.
inline bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace quillmap::runtime
