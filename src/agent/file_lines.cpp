#include "agent/file_lines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/utf8.hpp"

namespace quillmap::agent {

FileLineReader::FileLineReader(const std::filesystem::path& path) {
  // Non-blocking, so that a named pipe in place of a file cannot stall the reader;
  // regular files do not care.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) error_ = errno;
}

FileLineReader::~FileLineReader() {
  if (fd_ >= 0) close(fd_);
}

bool FileLineReader::fill() {
  while (true) {
    ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (got == 0) eof_ = true;
    return got > 0;
  }
}

FileLineReader::Status FileLineReader::next(std::string_view& line) {
  if (fd_ < 0 || error_ != 0) return Status::error;
  line_.clear();
  bool have_bytes = false;
  while (true) {
    if (begin_ == end_) {
      if (eof_ || !fill()) {
        if (error_ != 0) return Status::error;
        if (!have_bytes) return Status::end;
        break;  // a last line without a line feed
      }
    }
    const char* start = buffer_.data() + begin_;
    const void* feed = std::memchr(start, '\n', end_ - begin_);
    if (feed == nullptr) {
      line_.append(start, end_ - begin_);
      begin_ = end_;
      have_bytes = true;
      continue;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
    line_.append(start, length);
    begin_ += length + 1;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    break;
  }
  if (!runtime::is_valid_utf8(line_)) return Status::error;
  line = line_;
  return Status::line;
}

}  // namespace quillmap::agent
