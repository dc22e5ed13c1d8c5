#include "host/plugins/process.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/app.hpp"

namespace quillmap::host {
namespace {

// What the process runs when it ends after a restart request.
struct Relaunch {
  std::string executable;
  std::vector<std::string> args;
};
Relaunch* pending_relaunch = nullptr;

void relaunch_at_exit() {
  if (!pending_relaunch) return;
  std::vector<char*> argv;
  for (auto& arg : pending_relaunch->args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // By now the application has let go of its session-bus name and windows;
  // descriptors opened close-on-exec go with the old image.
  execv(pending_relaunch->executable.c_str(), argv.data());
}

}  // namespace

void ProcessPlugin::initialize(App&) {
  // Taken now: after an update replaced the file, /proc/self/exe names the
  // deleted one.
  std::error_code ec;
  executable_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

bool ProcessPlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  if (command != "restart") return false;
  if (executable_.empty()) {
    call.responder.reject("cannot restart: the program's own path is unknown");
    return true;
  }
  if (!pending_relaunch) {
    pending_relaunch = new Relaunch{executable_, app.args()};
    std::atexit(relaunch_at_exit);
  }
  call.responder.resolve(nullptr);
  app.exit(0);
  return true;
}

}  // namespace quillmap::host
