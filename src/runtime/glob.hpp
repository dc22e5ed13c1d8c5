#pragma once

#include <string_view>

namespace quillmap::runtime {

// How a glob treats "/".
enum class GlobKind {
  Plain,  // "*" any run of characters, "?" any one character
  Path,   // "*" and "?" stay within one segment (never match "/"); "**" matches across segments
};

// Whether all of `text` matches `pattern`; every other character matches
// itself exactly. Time is linear in the text for each pattern character.
bool glob_matches(std::string_view pattern, std::string_view text, GlobKind kind);

}  // namespace quillmap::runtime
