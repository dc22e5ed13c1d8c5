#include "host/languages.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/plugins/os.hpp"

namespace quillmap::host {

std::vector<std::string> preferred_languages(const std::function<const char*(const char*)>& getenv) {
  std::vector<std::string> tags;
  auto add = [&tags](std::string_view name) {
    auto tag = OsPlugin::bcp47_of(name);
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
  };
  if (const char* list = getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    add(value);
    break;
  }
  return tags;
}

std::vector<std::string> preferred_languages() {
  return preferred_languages([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace quillmap::host
