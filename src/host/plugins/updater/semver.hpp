#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap::host {

// A semantic version: MAJOR.MINOR.PATCH, optional "-pre.release"
// identifiers and "+build" metadata.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

// Parses "1.2.3", "1.2.3-rc.1+linux" and the same with a leading "v".
// Numbers without leading zeros, identifiers of [0-9A-Za-z-]; anything
// else gives none.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative when `a` comes before `b`, 0 when equal, positive
// after. A pre-release comes before its release; build metadata does not
// count.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace quillmap::host
