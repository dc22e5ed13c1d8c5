#pragma once

// How an agent program's output is cut into lines: a line ends at a line
// feed, which is removed together with one carriage return right before
// it; any other carriage return stays. At the end of the stream the bytes
// after the last line feed, if any, are a last line as they are. There is no
// limit on a line's length.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmap::agent {

class OutputLineSplitter {
 public:
  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete line, or none until more bytes arrive.
  std::optional<std::string> next_line();
  // At the end of the stream: what is left after the last line feed, or
  // none when nothing is.
  std::optional<std::string> finish();

 private:
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
};

}  // namespace quillmap::agent
