#include "host/plugins/updater/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillmap::host {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void not_supported(const std::string& target, const std::string& why) {
  throw std::runtime_error("Updating is not supported here: " + target + " " + why);
}

[[noreturn]] void failed(const std::string& step, const std::string& path) {
  throw std::runtime_error("cannot " + step + " " + path + ": " + std::strerror(errno));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void write_all(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed("write", path);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void check_replaceable(const std::string& target) {
  if (target.empty()) not_supported("(unknown)", "has no known path");
  if (target.ends_with(" (deleted)")) not_supported(target, "was removed while running");
  for (const char* root : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/snap/", "/nix/"})
    if (target.starts_with(root)) not_supported(target, "is in a system location");
  const std::string folder = fs::path(target).parent_path().string();
  struct statvfs mount;
  if (::statvfs(folder.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY))
    not_supported(target, "is on a read-only file system");
  if (::access(folder.c_str(), W_OK) != 0) not_supported(target, "is in a folder this user cannot write");
}

void replace_file(const std::string& target, const std::string& source,
                  const std::function<void(std::span<const std::uint8_t>)>& inspect,
                  const std::function<void()>& commit) {
  struct stat target_info;
  if (::stat(target.c_str(), &target_info) != 0) failed("read", target);
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) failed("open", source);

  std::string staged = (fs::path(target).parent_path() / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
  Fd out(::mkostemp(staged.data(), O_CLOEXEC));
  if (out.get() < 0) failed("create a file beside", target);
  try {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        failed("read", source);
      }
      if (n == 0) break;
      const std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(n));
      if (inspect) inspect(piece);
      write_all(out.get(), piece.data(), piece.size(), staged);
    }
    if (commit) commit();
    if (::fchmod(out.get(), target_info.st_mode & 07777) != 0) failed("set the permissions of", staged);
    if (::fsync(out.get()) != 0) failed("write", staged);
    if (::close(out.release()) != 0) failed("write", staged);
    if (::rename(staged.c_str(), target.c_str()) != 0) failed("replace", target);
  } catch (...) {
    ::unlink(staged.c_str());
    throw;
  }
  // The new name reaches the disk with its folder.
  Fd folder(::open(fs::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace quillmap::host
