#include "agent/os_error.hpp"

#include <system_error>

namespace quillmap::agent {

std::string os_error_text(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace quillmap::agent
