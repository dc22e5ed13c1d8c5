#include "runtime/child_process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "runtime/runtime.hpp"

extern char** environ;

namespace quillmap::runtime {

namespace {

// Children started and not yet reaped. A group is signalled only while its
// leader is in here, so a pid the system has handed out again is never hit.
struct LiveChildren {
  std::mutex m;
  std::set<pid_t> pids;
};

LiveChildren& live() {
  static LiveChildren* children = new LiveChildren();
  return *children;
}

void kill_group_if_live(pid_t pid) {
  std::lock_guard lock(live().m);
  if (live().pids.contains(pid)) ::kill(-pid, SIGKILL);
}

// True when the caller is the one to reap `pid`.
bool claim_reaping(pid_t pid) {
  std::lock_guard lock(live().m);
  return live().pids.erase(pid) == 1;
}

void reap_blocking(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A write to a child that has gone fails with EPIPE instead of ending
    // this process.
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
  });
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void child_failed(int report_fd) {
  int error = errno;
  [[maybe_unused]] auto written = ::write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string os_error_text(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

std::optional<std::string> find_program_on_path(const std::string& name, const std::string& path_value) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::string_view rest(path_value);
  while (true) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // Empty and relative entries would mean the current folder.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
  ignore_broken_pipes();

  std::map<std::string, std::string> env_map;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    env_map.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  for (const auto& [key, value] : options.env) env_map[key] = value;

  std::string program = options.program;
  if (program.find('/') == std::string::npos) {
    auto path = env_map.find("PATH");
    auto found = find_program_on_path(program, path == env_map.end() ? "/usr/local/bin:/usr/bin:/bin"
                                                                      : path->second);
    if (!found) throw SpawnError(os_error_text(ENOENT));
    program = *found;
  }

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_text;
  env_text.reserve(env_map.size());
  for (const auto& [key, value] : env_map) env_text.push_back(key + "=" + value);
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  const char* folder = options.working_folder ? options.working_folder->c_str() : nullptr;

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int report[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if ((options.pipe_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (options.pipe_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) || ::pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    close_all();
    throw SpawnError(os_error_text(error));
  }

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    close_all();
    throw SpawnError(os_error_text(error));
  }
  if (pid == 0) {
    // The child: async-signal-safe calls only until exec.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(127);
    struct sigaction dflt {};
    dflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dflt, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.pipe_stdin && ::dup2(in_pipe[0], 0) < 0) child_failed(report[1]);
    if (options.pipe_stdout && ::dup2(out_pipe[1], 1) < 0) child_failed(report[1]);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 2) < 0) child_failed(report[1]);
    // Descriptors someone opened without close-on-exec stay with us.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (folder != nullptr && ::chdir(folder) != 0) child_failed(report[1]);
    ::execve(argv[0], argv.data(), envp.data());
    child_failed(report[1]);
  }

  {
    std::lock_guard lock(live().m);
    live().pids.insert(pid);
  }
  ::close(report[1]);
  report[1] = -1;
  if (options.pipe_stdin) {
    ::close(in_pipe[0]);
    in_pipe[0] = -1;
  }
  if (options.pipe_stdout) {
    ::close(out_pipe[1]);
    out_pipe[1] = -1;
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  report[0] = -1;
  if (got == sizeof child_error) {
    close_all();
    if (claim_reaping(pid)) reap_blocking(pid);
    throw SpawnError(os_error_text(child_error));
  }
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return ChildProcess(pid, UniqueFd(pidfd), UniqueFd(in_pipe[1]), UniqueFd(out_pipe[0]));
}

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out)
    : pid_(pid), pidfd_(std::move(pidfd)), stdin_(std::move(in)), stdout_(std::move(out)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)) {}

ChildProcess::~ChildProcess() {
  if (pid_ < 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  kill_group_if_live(pid);
  if (claim_reaping(pid)) {
    boost::asio::post(Runtime::instance().blocking_pool(), [pid] { reap_blocking(pid); });
  }
}

boost::asio::awaitable<void> ChildProcess::terminate_and_wait() {
  if (pid_ < 0) co_return;
  const pid_t pid = std::exchange(pid_, -1);
  kill_group_if_live(pid);
  if (pidfd_) {
    try {
      auto executor = co_await boost::asio::this_coro::executor;
      boost::asio::posix::stream_descriptor exited(executor, pidfd_.release());
      co_await exited.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                 boost::asio::use_awaitable);
    } catch (...) {
    }
  }
  if (claim_reaping(pid)) reap_blocking(pid);
}

void kill_all_children() {
  std::set<pid_t> pids;
  {
    std::lock_guard lock(live().m);
    for (pid_t pid : live().pids) ::kill(-pid, SIGKILL);
    pids.swap(live().pids);
  }
  for (pid_t pid : pids) reap_blocking(pid);
}

std::size_t live_child_count() {
  std::lock_guard lock(live().m);
  return live().pids.size();
}

}  // namespace quillmap::runtime
