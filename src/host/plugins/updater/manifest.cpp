#include "host/plugins/updater/manifest.hpp"

#include <sys/utsname.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/plugins/updater/semver.hpp"

namespace quillmap::host {

using nlohmann::json;

namespace {

std::string text_member(const json& object, const char* name, bool required) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    if (required) throw std::invalid_argument(std::string("the manifest has no \"") + name + "\"");
    return {};
  }
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + name + "\" in the manifest is not a text");
  return it->get<std::string>();
}

}  // namespace

UpdateManifest parse_update_manifest(std::string_view json_text, std::string_view target) {
  const json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw std::invalid_argument("the manifest is not a JSON object");
  UpdateManifest manifest;
  manifest.version = text_member(doc, "version", true);
  if (!parse_semver(manifest.version))
    throw std::invalid_argument("the manifest's version \"" + manifest.version + "\" is not a semantic version");
  manifest.notes = text_member(doc, "notes", false);
  manifest.pub_date = text_member(doc, "pub_date", false);

  const json* release = &doc;
  if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) throw std::invalid_argument("\"platforms\" in the manifest is not an object");
    const auto found = platforms->find(std::string(target));
    if (found == platforms->end() || !found->is_object())
      throw std::invalid_argument("the manifest has no release for " + std::string(target));
    release = &*found;
  }
  manifest.url = text_member(*release, "url", true);
  manifest.signature = text_member(*release, "signature", true);
  if (!manifest.url.starts_with("https://"))
    throw std::invalid_argument("the update's address is not https: " + manifest.url);
  return manifest;
}

std::string update_target() {
  utsname info;
  std::string arch = uname(&info) == 0 ? info.machine : "unknown";
  if (arch.starts_with("armv7")) arch = "armv7";
  if (arch == "i386" || arch == "i586") arch = "i686";
  return "linux-" + arch;
}

}  // namespace quillmap::host
