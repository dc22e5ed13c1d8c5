#include "agent/output_lines.hpp"

namespace quillmap::agent {

std::optional<std::string> OutputLineSplitter::next_line() {
  std::size_t end = buffer_.find('\n', start_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    // Keep the buffer from growing with lines already handed out.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return std::nullopt;
  }
  std::size_t stop = end;
  if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
  std::string line = buffer_.substr(start_, stop - start_);
  start_ = end + 1;
  scanned_ = 0;
  return line;
}

std::optional<std::string> OutputLineSplitter::finish() {
  if (start_ >= buffer_.size()) return std::nullopt;
  std::string rest = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  scanned_ = 0;
  return rest;
}

}  // namespace quillmap::agent
