#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/plugin.hpp"

namespace quillmap::host {

// Facts about the operating system for the page ("plugin:os|..."):
// platform "linux", os_type "linux", family "unix", arch, version,
// exe_extension "" and locale (a BCP 47 tag or null).
class OsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "os"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "arch", "exe_extension", "family", "locale", "os_type", "platform", "version",
  };

  // The BCP 47 tag of a POSIX locale name ("zh_CN.UTF-8" -> "zh-CN");
  // nothing for "C", "POSIX" or an empty name.
  static std::optional<std::string> bcp47_of(std::string_view posix_locale);
};

}  // namespace quillmap::host
