#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

// Opening the canonical paths the file scope has allowed, so that the file
// operations act on exactly what was checked: no symbolic link is followed
// anywhere along the path, and a link that appears in place of a folder
// after the check makes the open fail with ELOOP (or ENOTDIR) instead of
// leading elsewhere. Safe to use from any thread.
namespace quillmap::host::fs_open {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens the absolute `path`, whose segments are neither empty, "." nor
// "..", with `flags` (O_NOFOLLOW and O_CLOEXEC are added) and, with
// O_CREAT, `mode`. An invalid Fd with errno set on failure: ELOOP when a
// segment is a symbolic link, EINVAL for a path that is not in that form.
// Uses openat2 with RESOLVE_NO_SYMLINKS, or `open_walking` on kernels
// without it.
Fd open_no_links(const std::string& path, int flags, mode_t mode = 0);

// The same by opening one segment after the other with O_NOFOLLOW.
Fd open_walking(const std::string& path, int flags, mode_t mode = 0);

// Opens the single entry `name` of the folder `dir` in the same way.
Fd open_entry(int dir, const std::string& name, int flags, mode_t mode = 0);

// The folder that holds the last segment of `path`, opened with O_PATH
// without following links, and that segment's name. An invalid Fd with
// errno set on failure (EBUSY for "/", which has no parent).
struct Parent {
  Fd folder;
  std::string name;
};
Parent open_parent(const std::string& path);

}  // namespace quillmap::host::fs_open
