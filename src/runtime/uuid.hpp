#pragma once

#include <string>
#include <string_view>

namespace quillmap::runtime {

// A random version-4 UUID in lower-case hyphenated form (36 characters),
// drawn from the kernel's random source.
std::string new_uuid_v4();

// True when `text` is a UUID in the hyphenated 8-4-4-4-12 hexadecimal form
// (either letter case).
bool is_uuid_text(std::string_view text);

}  // namespace quillmap::runtime
