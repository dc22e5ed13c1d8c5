#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"
#include "host/plugins/fs_scope.hpp"
#include "host/plugins/fs_watch.hpp"

namespace quillmap::host {

// File access for the page ("plugin:fs|..."): read and write text and
// bytes, list, make folders, remove, rename, exists, stat, and folder
// watches whose changes reach the page as the event "fs-watch-{id}". Every
// path passes the scope in canonical form first; a refused one fails with
// "forbidden path: {path}".
class FsPlugin : public Plugin {
 public:
  FsPlugin(std::vector<std::string> allow, std::vector<std::string> deny);
  ~FsPlugin() override;

  std::string_view name() const override { return "fs"; }
  void initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "remove", "rename", "stat", "unwatch", "watch", "write",
      "write_file", "write_text_file",
  };
  void on_run_event(App& app, const RunEvent& event) override;

  FsScope& scope() { return *scope_; }
  // The canonical form of `path` when the scope allows it; throws
  // "forbidden path: {path}" otherwise (see checked_path).
  std::string reachable(const std::string& path) const;
  // Lets the page reach paths the user picked (see allow_picked_paths).
  void allow_picked(const std::vector<std::string>& paths);

 private:
  std::vector<std::string> allow_, deny_;
  // Shared with file work still running on other threads.
  std::shared_ptr<FsScope> scope_;
  std::unique_ptr<FolderWatches> watches_;
};

}  // namespace quillmap::host
