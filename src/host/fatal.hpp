#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace quillmap::host {

// Writes `message` to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);

// The readable name of a C++ type, for diagnostics.
std::string type_name(const std::type_info& type);

}  // namespace quillmap::host
