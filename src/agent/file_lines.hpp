#pragma once

// Reading a file line by line through a small fixed buffer, so that memory
// follows the longest line, never the file. Blocking: use it on the
// runtime's blocking pool.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmap::agent {

class FileLineReader {
 public:
  static constexpr std::size_t kBufferSize = 8 * 1024;

  enum class Status { line, end, error };

  // Opens `path` read-only; error_code() is set (an errno value) when that
  // fails, and every read then reports an error.
  explicit FileLineReader(const std::filesystem::path& path);
  ~FileLineReader();
  FileLineReader(const FileLineReader&) = delete;
  FileLineReader& operator=(const FileLineReader&) = delete;

  int error_code() const { return error_; }

  // The next line, without its line feed and one carriage return before it;
  // a last line without a line feed is given as it is. A read failure, or a
  // line that is not valid UTF-8, is an error. The view stays valid until the
  // next call.
  Status next(std::string_view& line);

 private:
  bool fill();

  int fd_ = -1;
  int error_ = 0;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string line_;
};

}  // namespace quillmap::agent
