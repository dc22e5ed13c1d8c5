#include "host/plugins/os.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "host/plugins/plugin_support.hpp"

namespace quillmap::host {

using nlohmann::json;

namespace {

std::string machine() {
  utsname info;
  return uname(&info) == 0 ? info.machine : "unknown";
}

// VERSION_ID of the distribution, else the kernel's release.
std::string os_version() {
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string value = line.substr(11);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty()) return value;
  }
  utsname info;
  return uname(&info) == 0 ? info.release : "unknown";
}

json locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      auto tag = OsPlugin::bcp47_of(value);
      return tag ? json(*tag) : json(nullptr);
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> OsPlugin::bcp47_of(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag(name);
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

bool OsPlugin::handle_command(App&, std::string_view command, Invoke& call) {
  if (command == "platform" || command == "os_type") {
    call.responder.resolve("linux");
  } else if (command == "family") {
    call.responder.resolve("unix");
  } else if (command == "arch") {
    call.responder.resolve(machine());
  } else if (command == "version") {
    call.responder.resolve(os_version());
  } else if (command == "exe_extension") {
    call.responder.resolve("");
  } else if (command == "locale") {
    call.responder.resolve(locale());
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmap::host
