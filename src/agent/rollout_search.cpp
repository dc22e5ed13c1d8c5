#include "agent/rollout_search.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "runtime/utf8.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;

using FolderIdentity = std::pair<dev_t, ino_t>;

struct Walk {
  fs::path root;  // canonical form of the walked folder
  std::set<FolderIdentity> visited;
  std::vector<fs::path>* files;
};

bool inside_root(const Walk& walk, const fs::path& path) {
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  if (error) return false;
  auto [root_end, target_end] = std::mismatch(walk.root.begin(), walk.root.end(), target.begin(), target.end());
  return root_end == walk.root.end();
}

bool has_jsonl_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "jsonl";
}

void walk_folder(Walk& walk, const fs::path& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (!walk.visited.insert({info.st_dev, info.st_ino}).second) return;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    fs::path path = folder / entry->d_name;
    struct stat own {};
    if (lstat(path.c_str(), &own) != 0) continue;
    const bool link = S_ISLNK(own.st_mode);
    struct stat target = own;
    if (link && (stat(path.c_str(), &target) != 0 || !inside_root(walk, path))) continue;
    if (S_ISDIR(target.st_mode)) {
      walk_folder(walk, path);
    } else if (has_jsonl_extension(name)) {
      walk.files->push_back(std::move(path));
    }
  }
  closedir(listing);
}

bool names_session(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return false;
  return name.size() == suffix.size() || name[name.size() - suffix.size() - 1] == '-';
}

}  // namespace

void walk_files_recursive(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code error;
  fs::path root = fs::canonical(folder, error);
  if (error) return;
  Walk walk{root, {}, &files};
  walk_folder(walk, folder);
}

std::optional<fs::path> find_codex_rollout_file(const fs::path& sessions_dir, std::string_view session_id) {
  std::vector<fs::path> files;
  walk_files_recursive(sessions_dir, files);
  const std::string suffix = std::string(session_id) + ".jsonl";
  for (fs::path& file : files) {
    const std::string name = file.filename().string();
    if (!runtime::is_valid_utf8(name)) continue;
    if (names_session(name, suffix)) return std::move(file);
  }
  return std::nullopt;
}

}  // namespace quillmap::agent
