#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/languages.hpp"

namespace quillmap::host {
namespace {

TEST(PreferredLanguages, ListLanguageThenTheLocale) {
  using Env = std::map<std::string, std::string>;
  const std::pair<Env, std::vector<std::string>> cases[] = {
      {{}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
      {{{"LANGUAGE", "zh_CN:en_US"}, {"LANG", "zh_CN.UTF-8"}}, {"zh-CN", "en-US"}},
      {{{"LANGUAGE", "de::fr_FR@euro:"}, {"LANG", "en_GB.UTF-8"}}, {"de", "fr-FR", "en-GB"}},
      // The first locale variable that is set wins; an empty one counts as unset.
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"zh-TW"}},
      {{{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, {}},
  };
  for (const auto& [env, expected] : cases) {
    auto lookup = [&env](const char* name) -> const char* {
      auto found = env.find(name);
      return found == env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(preferred_languages(lookup), expected) << testing::PrintToString(env);
  }
}

}  // namespace
}  // namespace quillmap::host
