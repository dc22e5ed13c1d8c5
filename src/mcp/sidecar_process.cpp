#include "mcp/sidecar_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <system_error>


extern char** environ;

namespace quillmap::mcp {

namespace {

constexpr const char* kProgramName = "quillmap-mcp";

// Closes every descriptor from `first` on except `keep`. Runs between fork
// and exec: system calls only.
void close_descriptors_from(int first, int keep) {
  if (keep > first) syscall(SYS_close_range, first, keep - 1, 0);
  if (syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) return;
  long max = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < max; ++fd) {
    if (fd != keep) close(static_cast<int>(fd));
  }
}

}  // namespace

std::optional<std::filesystem::path> find_mcp_sidecar(const std::filesystem::path& executable_dir) {
  if (executable_dir.empty()) return std::nullopt;
  std::filesystem::path program = executable_dir / kProgramName;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(program, ec))) return std::nullopt;
  return program;
}

SidecarProcess SidecarProcess::start(const std::filesystem::path& program,
                                     const std::vector<std::pair<std::string, std::string>>& extra_env) {
  // Everything the child needs is built before fork.
  std::string program_text = program.string();
  std::vector<std::string> env_texts;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : extra_env) {
      if (text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=') replaced = true;
    }
    if (!replaced) env_texts.emplace_back(text);
  }
  for (const auto& [name, value] : extra_env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  char* argv[] = {program_text.data(), nullptr};

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (pid == 0) {
    close(report[0]);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    signal(SIGPIPE, SIG_DFL);
    close_descriptors_from(3, report[1]);
    execve(argv[0], argv, envp.data());
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // Clear our copies of the token-bearing environment.
  for (auto& text : env_texts) std::fill(text.begin(), text.end(), '\0');
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(error, std::generic_category(), "exec");
  }
  return SidecarProcess(pid);
}

SidecarProcess& SidecarProcess::operator=(SidecarProcess&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool SidecarProcess::running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == 0) return true;
  if (got == pid_ || (got < 0 && errno == ECHILD)) pid_ = -1;
  return pid_ > 0;
}

void SidecarProcess::kill_and_reap() {
  if (pid_ <= 0) return;
  // The group first, so anything the program started ends too; a process
  // that has ended already counts as killed.
  if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace quillmap::mcp
