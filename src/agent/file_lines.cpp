#include "agent/file_lines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
  if (!is_valid_utf8(line_)) return Status::error;
  line = line_;
  return Status::line;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Plain ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

}  // namespace quillmap::agent
