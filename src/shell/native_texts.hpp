#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmap::shell {

// The native half's own texts (menus, the Open Recent placeholder, the
// link-trust dialog) in English ("en") and Simplified Chinese ("zh-CN").
// The language is fixed once per process by the setup step; lookups may
// come from any thread.

// The language of the native texts: `locale.json` in `config_dir` when it
// names one, else the system's preferred UI language. Always "en" or
// "zh-CN".
std::string choose_ui_locale(const std::string& config_dir);

// The first preferred UI language of the system, from LANGUAGE, LC_ALL,
// LC_MESSAGES or LANG (the first that is set); empty when none is.
std::string system_ui_language();

// "zh-CN" for a candidate that begins with "zh" in any letter case, else
// "en".
std::string locale_for_candidate(std::string_view candidate);

// Sets the process-wide language of `translate_text`.
void set_ui_locale(std::string locale);
std::string ui_locale();

// The text of `key` in the process-wide language; the key itself when no
// language has it.
std::string translate_text(std::string_view key);

// The same, with each "%{name}" placeholder whose name is given replaced
// by its value.
std::string translate_text(std::string_view key,
                           const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace quillmap::shell
