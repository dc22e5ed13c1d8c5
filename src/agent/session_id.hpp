#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmap::agent {

// A session id (of either agent) is not empty and holds only "-" and the
// ASCII hexadecimal digits. Gives the error text "Invalid session_id: {id}"
// for any other text, none for a valid id.
std::optional<std::string> validate_session_id(std::string_view session_id);

}  // namespace quillmap::agent
