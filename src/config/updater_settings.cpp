#include "config/updater_settings.hpp"

#include <cstdlib>

namespace quillmap::config {

host::UpdaterSettings updater_settings(const std::function<const char*(const char*)>& env) {
  host::UpdaterSettings settings{
      .endpoints = {"https://releases.orvendel.dev/latest.json",
                    "https://github.com/orvendel/quillmap/releases/latest/download/latest.json"},
      .pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzk0RERBQjk2ODZFMjZCRgpSV1MvSm01b3VkcE5PVFU2dDNiaFI0Ym"
                "oxZUhvQmdtaWcvd29ySzdtRVFMQy9acjVUQzl4RHJhRgo=",
      .ca_file = {},
  };
  const auto lookup = [&](const char* name) -> const char* {
    const char* value = env ? env(name) : std::getenv(name);
    return value && *value ? value : nullptr;
  };
  const char* endpoint = lookup("QUILLMAP_UPDATER_ENDPOINT");
  const char* pubkey = lookup("QUILLMAP_UPDATER_PUBKEY");
  const char* ca_file = lookup("QUILLMAP_UPDATER_CA_FILE");
  if (endpoint && pubkey && ca_file) {
    settings.endpoints = {endpoint};
    settings.pubkey = pubkey;
    settings.ca_file = ca_file;
  }
  return settings;
}

}  // namespace quillmap::config
