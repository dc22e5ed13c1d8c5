#include "host/plugins/fs_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <stdexcept>

#include "host/paths.hpp"
#include "runtime/glob.hpp"

namespace quillmap::host {
namespace {

constexpr int kMaxLinks = 40;

std::deque<std::string> segments_of(std::string_view path) {
  std::deque<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void pop_segment(std::string& path) {
  auto slash = path.rfind('/');
  path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

void push_segment(std::string& path, const std::string& segment) {
  if (path.size() > 1) path += '/';
  path += segment;
}

}  // namespace

std::optional<std::string> resolve_path(std::string_view path, bool follow_last) {
  // The system would read the path only up to a NUL byte, so the rest
  // would be checked but never used.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::deque<std::string> pending = segments_of(path);
  std::string resolved = "/";
  int links = 0;
  while (!pending.empty()) {
    std::string segment = std::move(pending.front());
    pending.pop_front();
    if (segment == ".") continue;
    if (segment == "..") {
      pop_segment(resolved);
      continue;
    }
    std::string candidate = resolved;
    push_segment(candidate, segment);
    // Every entry is looked up, also below a missing one: a later ".."
    // leads back to entries that exist, whose links count again.
    struct stat info;
    if (lstat(candidate.c_str(), &info) != 0) {
      resolved = std::move(candidate);
      continue;
    }
    if (S_ISLNK(info.st_mode) && (follow_last || !pending.empty())) {
      if (++links > kMaxLinks) return std::nullopt;
      std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
      ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
      if (length < 0) return std::nullopt;
      target.resize(static_cast<std::size_t>(length));
      std::deque<std::string> inner = segments_of(target);
      pending.insert(pending.begin(), inner.begin(), inner.end());
      if (target.starts_with('/')) resolved.assign(1, '/');
      continue;
    }
    resolved = std::move(candidate);
  }
  return resolved;
}

std::map<std::string, std::string> scope_folders(const std::string& identifier) {
  const std::string data = user_data_dir(identifier);
  return {
      {"$APPCONFIG", user_config_dir(identifier)},
      {"$APPDATA", data},
      {"$APPLOCALDATA", data},
      {"$APPCACHE", user_cache_dir(identifier)},
      {"$APPLOG", data.empty() ? std::string() : data + "/logs"},
      {"$HOME", home_dir()},
  };
}

FsScope::FsScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                 const std::map<std::string, std::string>& folders) {
  for (const auto& p : allow)
    if (auto pattern = compile(p, folders)) allow_.push_back(std::move(*pattern));
  for (const auto& p : deny)
    if (auto pattern = compile(p, folders)) deny_.push_back(std::move(*pattern));
}

std::optional<FsScope::Pattern> FsScope::compile(const std::string& pattern,
                                                const std::map<std::string, std::string>& folders) {
  if (!pattern.starts_with('$')) return Pattern{"", pattern};
  std::size_t end = pattern.find('/');
  if (end == std::string::npos) end = pattern.size();
  auto folder = folders.find(pattern.substr(0, end));
  // A variable whose folder is unknown matches nothing.
  if (folder == folders.end() || folder->second.empty()) return std::nullopt;
  auto canonical = resolve_path(folder->second);
  if (!canonical) return std::nullopt;
  return Pattern{*canonical, pattern.substr(end)};
}

bool FsScope::matches(const Pattern& pattern, std::string_view path) {
  if (!path.starts_with(pattern.folder)) return false;
  std::string_view rest = path.substr(pattern.folder.size());
  std::string_view glob = pattern.glob;
  // The root folder already ends in "/".
  if (pattern.folder == "/" && glob.starts_with('/')) glob.remove_prefix(1);
  return runtime::glob_matches(glob, rest, runtime::GlobKind::Path);
}

std::string FsScope::fixed_folder(const Pattern& pattern) {
  std::string_view glob = pattern.glob;
  if (auto wildcard = glob.find_first_of("*?"); wildcard != std::string_view::npos) {
    glob = glob.substr(0, wildcard);
    auto slash = glob.rfind('/');
    glob = glob.substr(0, slash == std::string_view::npos ? 0 : slash);
  }
  if (pattern.folder == "/" && glob.starts_with('/')) glob.remove_prefix(1);
  return pattern.folder + std::string(glob);
}

bool FsScope::allows_moving(std::string_view path) const {
  if (!allows(path)) return false;
  std::shared_lock lock(mutex_);
  for (const Pattern& p : deny_) {
    const std::string fixed = fixed_folder(p);
    const bool holds = fixed.starts_with(path) &&
                       (fixed.size() == path.size() || path.ends_with('/') || fixed[path.size()] == '/');
    if (holds) return false;
  }
  return true;
}

bool FsScope::allows(std::string_view path) const {
  std::shared_lock lock(mutex_);
  for (const Pattern& p : deny_)
    if (matches(p, path)) return false;
  for (const Pattern& p : allow_)
    if (matches(p, path)) return true;
  return false;
}

void FsScope::allow_picked(const std::string& path, bool recursive) {
  std::unique_lock lock(mutex_);
  allow_.push_back({path, ""});
  if (recursive) allow_.push_back({path, "/**"});
}

void allow_picked_paths(FsScope& scope, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    auto canonical = resolve_path(path);
    if (!canonical) continue;
    struct stat info;
    const bool folder = ::stat(canonical->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    scope.allow_picked(*canonical, folder);
  }
}

std::string checked_path(const FsScope& scope, const std::string& path) {
  auto canonical = resolve_path(path);
  if (!canonical || !scope.allows(*canonical)) throw std::runtime_error("forbidden path: " + path);
  return *canonical;
}

std::string checked_entry(const FsScope& scope, const std::string& path) {
  auto canonical = resolve_path(path, false);
  if (!canonical || !scope.allows_moving(*canonical)) throw std::runtime_error("forbidden path: " + path);
  return *canonical;
}

}  // namespace quillmap::host
