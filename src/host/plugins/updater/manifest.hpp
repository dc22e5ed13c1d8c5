#pragma once

#include <string>
#include <string_view>

namespace quillmap::host {

// One release as an update manifest ("latest.json") describes it for one
// platform.
struct UpdateManifest {
  std::string version;
  std::string notes;     // empty when absent
  std::string pub_date;  // empty when absent
  std::string url;       // https address of the program file
  std::string signature; // base64 of its minisign signature file
};

// Reads a manifest: {"version", "notes"?, "pub_date"?, "platforms":
// {TARGET: {"url", "signature"}}}, or the same with "url" and "signature"
// at the top in place of "platforms". `target` names this platform
// ("linux-x86_64"). Throws std::invalid_argument when the text is not
// such a manifest, the version is not a semantic version, there is no
// release for `target`, or its address is not https.
UpdateManifest parse_update_manifest(std::string_view json_text, std::string_view target);

// The manifest's name for this machine: "linux-" and the architecture
// ("x86_64", "aarch64", "armv7", "i686").
std::string update_target();

}  // namespace quillmap::host
