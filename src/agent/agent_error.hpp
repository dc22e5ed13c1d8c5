#pragma once

#include <stdexcept>

namespace quillmap::agent {

// An agent command's failure; what() is the text the page receives.
class AgentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillmap::agent
