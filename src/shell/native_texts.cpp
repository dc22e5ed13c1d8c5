#include "shell/native_texts.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/lower_case.hpp"

namespace quillmap::shell {
namespace {

using Table = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

const Table& text_table() {
  // Built on first use, read-only afterwards.
  static const Table table = {
      {"en",
       {
           {"menu_file", "File"},
           {"menu_open_file", "Open File..."},
           {"menu_open_folder", "Open Folder..."},
           {"menu_open_recent", "Open Recent"},
           {"menu_no_recent_folders", "No Recent Folders"},
           {"menu_no_recent_items", "No Recent Items"},
           {"menu_save", "Save"},
           {"menu_save_as", "Save As..."},
           {"menu_close_tab", "Close Tab"},
           {"menu_edit", "Edit"},
           {"menu_view", "View"},
           {"menu_toggle_explorer", "Toggle File Explorer"},
           {"menu_toggle_editor", "Toggle Editor"},
           {"menu_toggle_presentation", "Toggle Presentation Mode"},
           {"menu_window", "Window"},
           {"menu_help", "Help"},
           {"menu_github", "GitHub Repository"},
           {"menu_report_issue", "Report an Issue"},
           {"menu_whats_new", "What's New"},
           {"dialog_trust_link", "Do you trust this link?\n\n%{url}"},
           {"dialog_external_link_title", "External Link"},
           {"dialog_open_in_browser", "Open in Browser"},
           {"dialog_cancel", "Cancel"},
       }},
      {"zh-CN",
       {
           {"menu_file", "文件"},
           {"menu_open_file", "打开文件..."},
           {"menu_open_folder", "打开文件夹..."},
           {"menu_open_recent", "打开最近"},
           {"menu_no_recent_folders", "无最近文件夹"},
           {"menu_no_recent_items", "无最近项目"},
           {"menu_save", "保存"},
           {"menu_save_as", "另存为..."},
           {"menu_close_tab", "关闭标签页"},
           {"menu_edit", "编辑"},
           {"menu_view", "视图"},
           {"menu_toggle_explorer", "切换文件浏览器"},
           {"menu_toggle_editor", "切换编辑器"},
           {"menu_toggle_presentation", "切换演示模式"},
           {"menu_window", "窗口"},
           {"menu_help", "帮助"},
           {"menu_github", "GitHub 仓库"},
           {"menu_report_issue", "反馈问题"},
           {"menu_whats_new", "更新日志"},
           {"dialog_trust_link", "你信任这个链接吗？\n\n%{url}"},
           {"dialog_external_link_title", "外部链接"},
           {"dialog_open_in_browser", "在浏览器中打开"},
           {"dialog_cancel", "取消"},
       }},
  };
  return table;
}

std::mutex locale_mutex;
std::string current_locale = "en";

const std::string* find_text(std::string_view locale, std::string_view key) {
  const Table& table = text_table();
  auto language = table.find(locale);
  if (language == table.end()) return nullptr;
  auto text = language->second.find(key);
  return text == language->second.end() ? nullptr : &text->second;
}

// The candidate from locale.json: its "locale" member when that is a string.
std::optional<std::string> stored_locale(const std::string& config_dir) {
  if (config_dir.empty()) return std::nullopt;
  std::ifstream file(config_dir + "/locale.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // Invalid UTF-8 fails the parse, like any other unusable content.
  nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto member = value.find("locale");
  if (member == value.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

std::string system_ui_language() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string_view text(value);
    // LANGUAGE is a list in order of preference.
    return std::string(text.substr(0, text.find(':')));
  }
  return {};
}

std::string locale_for_candidate(std::string_view candidate) {
  std::string lower = lower_case(candidate);
  return lower.size() >= 2 && lower.starts_with("zh") ? "zh-CN" : "en";
}

std::string choose_ui_locale(const std::string& config_dir) {
  if (auto stored = stored_locale(config_dir)) return locale_for_candidate(*stored);
  return locale_for_candidate(system_ui_language());
}

void set_ui_locale(std::string locale) {
  std::lock_guard lock(locale_mutex);
  current_locale = std::move(locale);
}

std::string ui_locale() {
  std::lock_guard lock(locale_mutex);
  return current_locale;
}

std::string translate_text(std::string_view key) {
  std::string locale = ui_locale();
  for (;;) {
    if (const std::string* text = find_text(locale, key)) return *text;
    auto dash = locale.rfind('-');
    if (dash == std::string::npos) return std::string(key);
    locale.resize(dash);
    while (locale.size() >= 2 && locale.ends_with("-x")) locale.resize(locale.size() - 2);
  }
}

std::string translate_text(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = translate_text(key);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = text.find("%{", pos);
    std::size_t end = start == std::string::npos ? start : text.find('}', start + 2);
    if (end == std::string::npos) break;
    std::string_view name(text.data() + start + 2, end - start - 2);
    out.append(text, pos, start - pos);
    const std::string* value = nullptr;
    for (const auto& [n, v] : values)
      if (n == name) value = &v;
    if (value) {
      out += *value;
    } else {
      out.append(text, start, end + 1 - start);
    }
    pos = end + 1;
  }
  out.append(text, pos);
  return out;
}

}  // namespace quillmap::shell
