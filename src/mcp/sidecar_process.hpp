#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmap::mcp {

// The MCP server program beside the running executable: "quillmap-mcp" in
// `executable_dir` (the executable's own folder), nowhere else. None when it
// is not there or the folder is unknown (empty).
std::optional<std::filesystem::path> find_mcp_sidecar(const std::filesystem::path& executable_dir);

// A started MCP server program. Move-only; releasing it kills and reaps the
// process, so it never outlives its handle. The process also gets SIGTERM
// when the thread that started it ends (a runtime worker: the application).
class SidecarProcess {
 public:
  // Starts `program` with no arguments, the application's environment plus
  // `extra_env` (replacing variables of the same name), the application's
  // standard streams and folder, in a process group of its own, with every
  // other descriptor closed. Throws std::system_error when it cannot be
  // started, including when the program cannot be executed.
  static SidecarProcess start(const std::filesystem::path& program,
                              const std::vector<std::pair<std::string, std::string>>& extra_env);

  SidecarProcess(SidecarProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  SidecarProcess& operator=(SidecarProcess&& other) noexcept;
  SidecarProcess(const SidecarProcess&) = delete;
  SidecarProcess& operator=(const SidecarProcess&) = delete;
  ~SidecarProcess() { kill_and_reap(); }

  // True while the process has not ended; reaps it once it has.
  bool running();
  // Kills the process group and waits for the process to end. Never fails;
  // does nothing once the process was reaped.
  void kill_and_reap();
  pid_t pid() const { return pid_; }

 private:
  explicit SidecarProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

}  // namespace quillmap::mcp
