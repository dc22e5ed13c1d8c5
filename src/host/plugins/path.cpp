#include "host/plugins/path.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "host/app.hpp"
#include "host/paths.hpp"
#include "host/plugins/fs_scope.hpp"
#include "host/plugins/plugin_support.hpp"

namespace quillmap::host {

using nlohmann::json;

namespace path_text {

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.starts_with('/');
  const bool trailing = path.ends_with('/');
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(segment);
      }
      continue;
    }
    out.push_back(segment);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (result.empty()) return absolute ? "/" : ".";
  if (trailing && result != "/") result += '/';
  return result;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend() && !path.starts_with('/'); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
  }
  if (!path.starts_with('/')) path = cwd + "/" + path;
  std::string out = normalize(path);
  if (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.substr(0, end).rfind('/');
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string basename(std::string_view path, std::string_view ext) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  std::string base = basename(path);
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

}  // namespace path_text

namespace {

// "$XDG_CONFIG_HOME/<identifier>" less its last segment.
std::string parent_folder(const std::string& path) {
  return path.empty() ? path : path.substr(0, path.rfind('/'));
}

std::optional<std::string> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (dir && *dir) return std::string(dir);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PathPlugin::directory(std::string_view name, const std::string& id) {
  auto folders = scope_folders(id);
  const std::string home = home_dir();
  auto known = [](std::string value) -> std::optional<std::string> {
    if (value.empty()) return std::nullopt;
    return value;
  };
  if (name == "AppConfig") return known(folders["$APPCONFIG"]);
  if (name == "AppData") return known(folders["$APPDATA"]);
  if (name == "AppLocalData") return known(folders["$APPLOCALDATA"]);
  if (name == "AppCache") return known(folders["$APPCACHE"]);
  if (name == "AppLog") return known(folders["$APPLOG"]);
  if (name == "Home") return known(home);
  if (name == "Config") return known(parent_folder(user_config_dir(id)));
  if (name == "Data" || name == "LocalData") return known(parent_folder(user_data_dir(id)));
  if (name == "Cache") return known(parent_folder(user_cache_dir(id)));
  if (name == "Font") return known(parent_folder(user_data_dir(id)) + "/fonts");
  if (name == "Executable") return home.empty() ? std::nullopt : std::optional(home + "/.local/bin");
  if (name == "Temp") return std::string(g_get_tmp_dir());
  if (name == "Resource") return known(executable_dir());
  if (name == "Runtime") {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime == '/' ? std::optional<std::string>(runtime) : std::nullopt;
  }
  if (name == "Download") {
    if (auto dir = special(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    // Without a configured download folder, the conventional one when it exists.
    if (!home.empty() && g_file_test((home + "/Downloads").c_str(), G_FILE_TEST_IS_DIR)) return home + "/Downloads";
    return std::nullopt;
  }
  if (name == "Desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "Document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "Audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "Picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "Public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "Template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "Video") return special(G_USER_DIRECTORY_VIDEOS);
  return std::nullopt;
}

bool PathPlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  const std::string name(command);
  auto with_args = [&](auto&& work) {
    answer_now(call, name, [&](const CommandArgs& args) -> json { return work(args); });
    return true;
  };
  using Args = const CommandArgs&;
  if (command == "resolve_directory") {
    return with_args([&](Args a) {
      std::string which = a.text("directory");
      auto folder = directory(which, app.context().identifier);
      if (!folder) throw std::runtime_error("unknown path: the folder " + which + " is not known on this system");
      auto sub = a.optional_text("path");
      return json(sub && !sub->empty() ? path_text::join({*folder, *sub}) : *folder);
    });
  }
  if (command == "normalize") return with_args([](Args a) { return json(path_text::normalize(a.text("path"))); });
  if (command == "join") return with_args([](Args a) { return json(path_text::join(a.text_list("paths"))); });
  if (command == "resolve") {
    return with_args([](Args a) {
      std::error_code ec;
      std::string cwd = std::filesystem::current_path(ec).string();
      return json(path_text::resolve(a.text_list("paths"), cwd));
    });
  }
  if (command == "dirname") return with_args([](Args a) { return json(path_text::dirname(a.text("path"))); });
  if (command == "extname") return with_args([](Args a) { return json(path_text::extname(a.text("path"))); });
  if (command == "basename") {
    return with_args([](Args a) { return json(path_text::basename(a.text("path"), a.optional_text("ext").value_or(""))); });
  }
  if (command == "is_absolute") return with_args([](Args a) { return json(a.text("path").starts_with('/')); });
  return false;
}

}  // namespace quillmap::host
