#include "host/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillmap::host {
namespace {

std::string base_dir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and are ignored.
  if (value && value[0] == '/') return value;
  std::string home = home_dir();
  return home.empty() ? std::string() : home + "/" + fallback;
}

std::string join(const std::string& base, const std::string& identifier) {
  return base.empty() ? std::string() : base + "/" + identifier;
}

}  // namespace

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string user_config_dir(const std::string& identifier) {
  return join(base_dir("XDG_CONFIG_HOME", ".config"), identifier);
}
std::string user_data_dir(const std::string& identifier) {
  return join(base_dir("XDG_DATA_HOME", ".local/share"), identifier);
}
std::string user_cache_dir(const std::string& identifier) {
  return join(base_dir("XDG_CACHE_HOME", ".cache"), identifier);
}

std::string executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace quillmap::host
