#pragma once

// Child processes for the agent programs.
//
// A child is executed directly (no shell), found by our own search of the
// PATH it will run with, which never looks in the current folder. It runs in
// a process group of its own with the chosen streams piped, standard error
// on the null device, and PR_SET_PDEATHSIG set to SIGKILL as a second line
// of defence should this process die without ending it. (The signal follows
// the thread that forked; children are started from the runtime's worker
// threads, which live until the process ends.)
//
// Ending a child always kills its whole group before the child is reaped, so
// a helper it left behind cannot outlive it; every child is reaped exactly
// once. Releasing a ChildProcess that still owns its child kills the group
// and reaps it on the blocking pool. `kill_all_children` ends every group
// still alive, for the application's exit.

#include <sys/types.h>

#include <boost/asio/awaitable.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmap::runtime {

// An owned file descriptor, closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct SpawnOptions {
  std::string program;  // a name searched on PATH, or a path with a "/"
  std::vector<std::string> args;  // without the program itself
  std::map<std::string, std::string> env;  // set on top of this process's environment
  std::optional<std::string> working_folder;
  bool pipe_stdin = true;
  bool pipe_stdout = true;
};

// A failed start; what() is the system's text, "No such file or directory
// (os error 2)".
class SpawnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's text for errno `error` in the form the page shows:
// "{description} (os error {n})".
std::string os_error_text(int error);

// The program's file when `name` is found in one of the absolute folders of
// `path_value` (a PATH text) as an executable regular file; names holding
// "/" are not searched.
std::optional<std::string> find_program_on_path(const std::string& name, const std::string& path_value);

class ChildProcess {
 public:
  // Starts the child; throws SpawnError.
  static ChildProcess spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes, each handed out once.
  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }

  // Kills the child's group and waits until the child has ended, without
  // blocking a worker thread. Never fails.
  boost::asio::awaitable<void> terminate_and_wait();

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out);
  pid_t pid_ = -1;  // -1 once reaped or handed over
  UniqueFd pidfd_;
  UniqueFd stdin_;
  UniqueFd stdout_;
};

// Kills the group of every child still alive and reaps them. For the
// application's exit; never fails.
void kill_all_children();

// How many children are started and not yet reaped (for tests).
std::size_t live_child_count();

}  // namespace quillmap::runtime
