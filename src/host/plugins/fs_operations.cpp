#include "host/plugins/fs_operations.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quillmap::host::fs_ops {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
  throw std::runtime_error(std::string("failed to ") + what + " " + path + ": " + std::strerror(error));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

void write_all(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string parent_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes to a fresh hidden file beside `path`, then renames it over `path`.
void replace_file(const std::string& path, const std::string& bytes, const struct stat& old) {
  const std::string name = path.substr(path.rfind('/') + 1);
  std::string temp = parent_of(path) + "/." + name + ".XXXXXX";
  Fd out{mkostemp(temp.data(), O_CLOEXEC)};
  if (out.fd < 0) fail("write", path, errno);
  auto discard = [&] { unlink(temp.c_str()); };
  try {
    write_all(out.fd, bytes, path);
    fchmod(out.fd, old.st_mode & 07777);
    if (fchown(out.fd, old.st_uid, old.st_gid) != 0) {
      // Keeping the owner is best effort; the file is the user's anyway.
    }
    if (fsync(out.fd) != 0) fail("write", path, errno);
  } catch (...) {
    discard();
    throw;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    discard();
    fail("write", path, error);
  }
}

json time_ms(const struct timespec& t) {
  if (t.tv_sec == 0 && t.tv_nsec == 0) return nullptr;
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

std::string read_bytes(const std::string& path) {
  Fd in{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) fail("read", path, errno);
  struct stat info;
  if (fstat(in.fd, &info) != 0) fail("read", path, errno);
  if (S_ISDIR(info.st_mode)) fail("read", path, EISDIR);
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void write_bytes(const std::string& path, const std::string& bytes, const WriteOptions& options) {
  struct stat old;
  const bool present = lstat(path.c_str(), &old) == 0;
  if (present && options.create_new) fail("create", path, EEXIST);
  if (present && S_ISLNK(old.st_mode)) fail("write", path, ELOOP);
  if (!present && !options.create && !options.create_new) fail("write", path, ENOENT);
  if (present && !options.append) {
    if (!S_ISREG(old.st_mode)) fail("write", path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    replace_file(path, bytes, old);
    return;
  }
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  if (options.append) flags |= O_APPEND;
  if (options.create || options.create_new) flags |= O_CREAT;
  if (!present && !options.append) flags |= O_EXCL;
  Fd out{open(path.c_str(), flags, 0666)};
  if (out.fd < 0) fail(flags & O_EXCL ? "create" : "write", path, errno);
  write_all(out.fd, bytes, path);
}

json read_dir(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
  if (!dir) fail("read directory", path, errno);
  json entries = json::array();
  errno = 0;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string full = path == "/" ? "/" + name : path + "/" + name;
    struct stat link_info, info;
    bool is_link = lstat(full.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode);
    bool known = ::stat(full.c_str(), &info) == 0;
    entries.push_back({{"name", name},
                       {"isDirectory", known && S_ISDIR(info.st_mode)},
                       {"isFile", known && S_ISREG(info.st_mode)},
                       {"isSymlink", is_link}});
    errno = 0;
  }
  if (errno != 0) fail("read directory", path, errno);
  return entries;
}

void make_dir(const std::string& path, bool recursive) {
  if (!recursive) {
    if (mkdir(path.c_str(), 0777) != 0) fail("create directory", path, errno);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) fail("create directory", path, ec.value());
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail("create directory", path, EEXIST);
}

void remove(const std::string& path, bool recursive) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) fail("remove", path, errno);
  if (!S_ISDIR(info.st_mode)) {
    if (unlink(path.c_str()) != 0) fail("remove", path, errno);
  } else if (!recursive) {
    if (rmdir(path.c_str()) != 0) fail("remove", path, errno);
  } else {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) fail("remove", path, ec.value());
  }
}

void rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) fail("rename", from + " to " + to, error);
  // File systems without no-replace renames: check first.
  struct stat info;
  if (lstat(to.c_str(), &info) == 0) fail("rename", from + " to " + to, EEXIST);
  if (std::rename(from.c_str(), to.c_str()) != 0) fail("rename", from + " to " + to, errno);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

json stat(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) fail("get metadata of", path, errno);
  struct stat link_info;
  bool is_link = lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode);
  json birth = nullptr;
  struct statx extended;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME)) {
    birth = static_cast<std::int64_t>(extended.stx_btime.tv_sec) * 1000 + extended.stx_btime.tv_nsec / 1000000;
  }
  return {{"isFile", S_ISREG(info.st_mode) != 0},
          {"isDirectory", S_ISDIR(info.st_mode) != 0},
          {"isSymlink", is_link},
          {"size", static_cast<std::uint64_t>(info.st_size)},
          {"mtime", time_ms(info.st_mtim)},
          {"atime", time_ms(info.st_atim)},
          {"birthtime", birth},
          {"readonly", (info.st_mode & 0222) == 0},
          {"dev", static_cast<std::uint64_t>(info.st_dev)},
          {"ino", static_cast<std::uint64_t>(info.st_ino)},
          {"mode", static_cast<std::uint32_t>(info.st_mode)},
          {"nlink", static_cast<std::uint64_t>(info.st_nlink)},
          {"uid", info.st_uid},
          {"gid", info.st_gid},
          {"rdev", static_cast<std::uint64_t>(info.st_rdev)},
          {"blksize", static_cast<std::int64_t>(info.st_blksize)},
          {"blocks", static_cast<std::int64_t>(info.st_blocks)}};
}

}  // namespace quillmap::host::fs_ops
