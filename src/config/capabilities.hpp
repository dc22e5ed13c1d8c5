#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.hpp"

namespace quillmap::config {

// The plugin commands the page of the window "main" may call, as
// "plugin:NAME|COMMAND" keys in byte order.
std::span<const std::string_view> granted_commands();

// The grant check of every plugin call: the command must be granted and the
// caller must be a page of the asset origin in a window whose label matches
// the grant's window pattern ("main"). Returns the refusal text
// "Command {} not allowed by ACL" when the call may not run.
std::optional<std::string> authorize_command(const host::CommandCall& call);

// The file-system scope: patterns over the scope variables ($APPCONFIG,
// $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG, $HOME); "/**" matches
// everything below a folder. A path must match an allow pattern and no deny
// pattern.
struct FsScopePatterns {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};
FsScopePatterns fs_scope_patterns();

}  // namespace quillmap::config
