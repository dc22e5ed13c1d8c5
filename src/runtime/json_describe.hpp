#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillmap::runtime {

// The name a JSON reader's "invalid type" message gives the kind of `value`:
// "null", "boolean `true`", "integer `3`", "floating point `1.5`",
// "string \"a\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace quillmap::runtime
