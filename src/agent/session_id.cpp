#include "agent/session_id.hpp"

#include <algorithm>

namespace quillmap::agent {

std::optional<std::string> validate_session_id(std::string_view session_id) {
  auto allowed = [](char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  if (!session_id.empty() && std::all_of(session_id.begin(), session_id.end(), allowed)) {
    return std::nullopt;
  }
  return "Invalid session_id: " + std::string(session_id);
}

}  // namespace quillmap::agent
