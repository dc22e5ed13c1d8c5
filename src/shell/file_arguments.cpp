#include "shell/file_arguments.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "config/page_names.hpp"
#include "host/plugins/fs.hpp"
#include "host/window.hpp"
#include "shell/lower_case.hpp"

namespace quillmap::shell {
namespace {

// The extension of the path's last component: what follows its last ".",
// unless that "." is the component's first character. Trailing slashes do
// not end the component.
std::optional<std::string_view> extension_of(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::vector<std::string> collect_existing_paths(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    struct stat info;
    // Follows links, like any open of the path would.
    if (!args[i].empty() && ::stat(args[i].c_str(), &info) == 0) out.push_back(args[i]);
  }
  return out;
}

std::vector<std::string> filter_raviviz_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    auto extension = extension_of(path);
    if (!extension) continue;
    std::string lower = lower_case(*extension);
    if (lower != "mmd" && lower != "raviviz") continue;
    // Never converted lossily: a name that is not UTF-8 cannot be handed on.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) continue;
    out.push_back(path);
  }
  return out;
}

std::vector<std::string> absolute_arguments(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 || arg.starts_with('/')) {
      out.push_back(arg);
    } else if (cwd.starts_with('/') && !arg.empty()) {
      out.push_back(cwd.ends_with('/') ? cwd + arg : cwd + "/" + arg);
    }
    // A relative argument without the launch's own folder to resolve it
    // against is left out rather than looked up in ours.
  }
  return out;
}

void allow_opened_files(host::App& app, const std::vector<std::string>& paths) {
  auto* files = app.plugin<host::FsPlugin>();
  if (!files) return;
  std::vector<std::string> absolute;
  for (const std::string& path : paths) {
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    if (!ec) absolute.push_back(full.string());
  }
  files->allow_picked(absolute);
}

void handle_second_instance(host::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  if (host::Window* main = app.window(config::kMainWindow)) gtk_window_present(main->gtk_window());
  auto paths = filter_raviviz_paths(collect_existing_paths(absolute_arguments(args, cwd)));
  if (paths.empty()) return;
  allow_opened_files(app, paths);
  app.emit("open-files", paths);
}

}  // namespace quillmap::shell
