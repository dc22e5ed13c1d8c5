#include <gtest/gtest.h>
#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/app_menus.hpp"
#include "shell/menu_model.hpp"
#include "shell/native_texts.hpp"
#include "shell/shell_fixture.hpp"

namespace quillmap {
namespace {

struct LocaleCase {
  std::optional<std::string> locale_json;  // content of locale.json, none for no file
  const char* language;                    // LANGUAGE
  const char* lang;                        // LANG
  const char* file_label;                  // the File menu's title
};

// The File menu's title after the language is chosen as at start-up.
std::string file_label_for(const LocaleCase& c) {
  testing::TempDir config;
  if (c.locale_json) config.file("locale.json", *c.locale_json);
  testing::ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
      lang("LANG", c.lang);
  shell::set_ui_locale(shell::choose_ui_locale(config.path.string()));
  shell::MenuBar bar = shell::build_menu_bar();
  return testing::describe_menu(G_MENU_MODEL(bar.bar), nullptr).at(0).label;
}

TEST(NativeTextsTest, LanguageComesFromLocaleJsonThenTheSystem) {
  const LocaleCase cases[] = {
      {R"({"locale":"zh-CN"})", nullptr, "en_US.UTF-8", "文件"},
      {R"({"locale":"ZH-tw"})", nullptr, nullptr, "文件"},
      {R"({"locale":"zh","theme":"dark"})", nullptr, nullptr, "文件"},
      {R"({"locale":"zh-Hant"})", nullptr, nullptr, "文件"},
      {R"({"locale":"en-GB"})", nullptr, "zh_CN.UTF-8", "File"},
      {R"({"locale":"fr"})", nullptr, "zh_CN.UTF-8", "File"},
      // A present but empty choice is English without asking the system.
      {R"({"locale":""})", nullptr, "zh_CN.UTF-8", "File"},
      {R"({"locale":"z"})", nullptr, nullptr, "File"},
      // Unusable files fall back to the system's language.
      {R"({"locale":5})", nullptr, "zh_CN.UTF-8", "文件"},
      {R"({"locale":null})", nullptr, "zh_TW.UTF-8", "文件"},
      {"not json", nullptr, "zh_CN.UTF-8", "文件"},
      {"[\"zh\"]", nullptr, "de_DE.UTF-8", "File"},
      {"{\"locale\":\"zh\xff\"}", nullptr, "de_DE.UTF-8", "File"},
      {std::nullopt, nullptr, "zh_CN.UTF-8", "文件"},
      {std::nullopt, nullptr, "de_DE.UTF-8", "File"},
      {std::nullopt, nullptr, nullptr, "File"},
      // LANGUAGE comes first, and its first entry counts.
      {std::nullopt, "zh_TW:en", "de_DE.UTF-8", "文件"},
      {std::nullopt, "en:zh_CN", "zh_CN.UTF-8", "File"},
      {std::nullopt, "", "zh_CN.UTF-8", "文件"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_label_for(c), c.file_label)
        << "locale.json " << c.locale_json.value_or("(none)") << " LANGUAGE " << (c.language ? c.language : "-")
        << " LANG " << (c.lang ? c.lang : "-");
  }
  shell::set_ui_locale("en");
}

TEST(NativeTextsTest, LinkTrustTextsAndPlaceholders) {
  shell::set_ui_locale("en");
  EXPECT_EQ(shell::translate_text("dialog_trust_link", {{"url", "https://example.org/"}}),
            "Do you trust this link?\n\nhttps://example.org/");
  EXPECT_EQ(shell::translate_text("dialog_trust_link", {{"other", "x"}}), "Do you trust this link?\n\n%{url}");
  EXPECT_EQ(shell::translate_text("menu_no_such_key"), "menu_no_such_key");
  shell::set_ui_locale("zh-CN");
  EXPECT_EQ(shell::translate_text("dialog_trust_link", {{"url", "mailto:a@b"}}), "你信任这个链接吗？\n\nmailto:a@b");
  EXPECT_EQ(shell::translate_text("menu_github"), "GitHub 仓库");
  EXPECT_EQ(shell::translate_text("menu_no_such_key"), "menu_no_such_key");
  shell::set_ui_locale("en");
}

}  // namespace
}  // namespace quillmap
