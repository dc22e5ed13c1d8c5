#pragma once

#include <stdexcept>

namespace quillmap::runtime {

// A command's own failure; the text is what the page sees.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillmap::runtime
