#include "host/plugins/fs_open.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

namespace quillmap::host::fs_open {
namespace {

// Kernels before 5.6 answer ENOSYS; after the first such answer the walk
// is used for good.
std::atomic<bool> openat2_missing{false};

// The segments of an absolute path in the form described in the header.
std::optional<std::vector<std::string>> segments_of(const std::string& path) {
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> out;
  if (path == "/") return out;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    out.push_back(std::move(segment));
    start = end + 1;
  }
  return out;
}

Fd failed(int error) {
  errno = error;
  return Fd();
}

// Refuses a symbolic link that an O_PATH open handed back as itself.
Fd refuse_link(Fd fd) {
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return failed(errno);
  if (S_ISLNK(info.st_mode)) return failed(ELOOP);
  return fd;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd open_entry(int dir, const std::string& name, int flags, mode_t mode) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return failed(EINVAL);
  Fd fd(openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) {
    // O_PATH with O_DIRECTORY reports a link as "not a folder".
    struct stat info;
    const int error = errno;
    const bool link = error == ENOTDIR && fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(info.st_mode);
    return failed(link ? ELOOP : error);
  }
  return (flags & O_PATH) ? refuse_link(std::move(fd)) : std::move(fd);
}

Fd open_walking(const std::string& path, int flags, mode_t mode) {
  auto segments = segments_of(path);
  if (!segments) return failed(EINVAL);
  if (segments->empty()) return Fd(open("/", flags | O_CLOEXEC, mode));
  Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return dir;
  for (std::size_t i = 0; i + 1 < segments->size(); ++i) {
    Fd next = open_entry(dir.get(), (*segments)[i], O_PATH);
    if (!next) return next;
    struct stat info;
    if (fstat(next.get(), &info) != 0) return failed(errno);
    if (!S_ISDIR(info.st_mode)) return failed(ENOTDIR);
    dir = std::move(next);
  }
  return open_entry(dir.get(), segments->back(), flags, mode);
}

Fd open_no_links(const std::string& path, int flags, mode_t mode) {
  if (!segments_of(path)) return failed(EINVAL);
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    // With O_PATH and O_NOFOLLOW openat2 would hand back a final link as
    // itself; without O_NOFOLLOW it refuses it like every other link.
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOFOLLOW));
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    if (errno != ENOSYS) return Fd();
    openat2_missing.store(true, std::memory_order_relaxed);
  }
  return open_walking(path, flags, mode);
}

Parent open_parent(const std::string& path) {
  auto segments = segments_of(path);
  if (!segments) return {failed(EINVAL), {}};
  if (segments->empty()) return {failed(EBUSY), {}};
  const std::size_t slash = path.rfind('/');
  Parent parent{Fd(), std::move(segments->back())};
  parent.folder = open_no_links(slash == 0 ? "/" : path.substr(0, slash), O_PATH | O_DIRECTORY);
  return parent;
}

}  // namespace quillmap::host::fs_open
