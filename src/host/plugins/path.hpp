#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// Paths for the page ("plugin:path|..."): the user's and the application's
// folders by name (resolve_directory {directory: "AppConfig" | "Download"
// | "Home" | ..., path?}) and text operations on "/"-separated paths.
class PathPlugin : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory",
  };

  // The folder named `directory` for the application `identifier`, or
  // nothing when the name is unknown or the folder is not known here.
  static std::optional<std::string> directory(std::string_view directory, const std::string& identifier);
};

// Text operations on POSIX paths, as in Node.js's path module, except that
// `extname` gives the extension without its dot ("" for none).
namespace path_text {
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view ext = {});
std::string extname(std::string_view path);
}  // namespace path_text

}  // namespace quillmap::host
