#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap::host {

// The absolute, canonical form of `path`: "." and ".." segments and
// symbolic links resolved (dangling links too), the part that does not
// exist yet taken as written. With `follow_last` false a final symbolic
// link is kept as named, for operations on the entry itself (remove,
// rename). Nothing for a relative path, one with a NUL byte or a link loop.
std::optional<std::string> resolve_path(std::string_view path, bool follow_last = true);

// The folders the scope variables stand for, keyed "$HOME", "$APPCONFIG",
// ...; for the application `identifier` by the XDG rules.
std::map<std::string, std::string> scope_folders(const std::string& identifier);

// Which paths the page may reach through the file-system plugin: allow and
// deny patterns over the scope variables, where "**" matches anything,
// "*" anything within one segment and "?" one character. A path is allowed
// when it matches an allow pattern and no deny pattern. Patterns and paths
// are compared in canonical form. Safe to use from any thread.
class FsScope {
 public:
  FsScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
          const std::map<std::string, std::string>& folders);

  bool allows(std::string_view canonical_path) const;

  // Whether the page may move or remove the entry at `canonical_path`:
  // allowed, and not a folder that holds the fixed folder of a deny
  // pattern, so that a denied folder cannot be carried to another name
  // inside the scope (or one planted where it will appear) by renaming a
  // folder above it.
  bool allows_moving(std::string_view canonical_path) const;

  // Lets the page reach a path the user picked in a dialog: the path itself
  // and, with `recursive`, everything below it. Deny patterns still win.
  void allow_picked(const std::string& canonical_path, bool recursive);

 private:
  struct Pattern {
    std::string folder;  // literal, canonical
    std::string glob;    // the rest of the pattern
  };
  // The longest folder a pattern fixes: its folder and the glob's segments
  // before the first wildcard.
  static std::string fixed_folder(const Pattern& pattern);
  static std::optional<Pattern> compile(const std::string& pattern,
                                        const std::map<std::string, std::string>& folders);
  static bool matches(const Pattern& pattern, std::string_view path);

  mutable std::shared_mutex mutex_;
  std::vector<Pattern> allow_;
  std::vector<Pattern> deny_;
};

// Lets the page reach the paths the user picked (absolute): each one and,
// for a folder, everything below it. A path that does not resolve is passed
// over.
void allow_picked_paths(FsScope& scope, const std::vector<std::string>& paths);

// The canonical form of `path` when `scope` allows it; throws
// std::runtime_error "forbidden path: {path}" otherwise.
std::string checked_path(const FsScope& scope, const std::string& path);

// The same for an entry that is to be moved or removed: a final symbolic
// link is kept as named, and `allows_moving` decides.
std::string checked_entry(const FsScope& scope, const std::string& path);

}  // namespace quillmap::host
