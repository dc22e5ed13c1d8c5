#include "host/plugins/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/app.hpp"

namespace quillmap::host {
namespace {

// Forks a helper that, once this process has ended, becomes the program
// again. The helper stays in the process group and keeps only the standard
// streams. Between fork and exec it makes async-signal-safe calls only.
bool spawn_relauncher(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child > 0) return true;
  close_range(3, ~0U, 0);
  const timespec pause{0, 50 * 1000 * 1000};
  // Give up after a minute: an application that never ends is not restarted.
  for (int i = 0; i < 1200 && getppid() == parent; ++i) nanosleep(&pause, nullptr);
  if (getppid() != parent) execv(executable.c_str(), argv.data());
  _exit(127);
}

}  // namespace

void ProcessPlugin::initialize(App&) {
  // Taken now: after an update replaced the file, /proc/self/exe names the
  // deleted one.
  std::error_code ec;
  executable_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::optional<std::string> ProcessPlugin::restart(App& app, const std::function<void()>& before_exit) {
  if (executable_.empty()) return "cannot restart: the program's own path is unknown";
  if (!restarting_ && !spawn_relauncher(executable_, app.args()))
    return std::string("cannot restart: ") + std::strerror(errno);
  restarting_ = true;
  if (before_exit) before_exit();
  app.exit(0);
  return std::nullopt;
}

bool ProcessPlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  if (command != "restart") return false;
  if (auto error = restart(app, [&] { call.responder.resolve(nullptr); })) call.responder.reject(*error);
  return true;
}

}  // namespace quillmap::host
