#include <gtest/gtest.h>

#include <string>

#include "host/plugins/dialog.hpp"
#include "host/plugins/event.hpp"
#include "host/plugins/os.hpp"
#include "host/plugins/path.hpp"

namespace quillmap::host {
namespace {

using nlohmann::json;

TEST(PathText, BehavesLikePosixPaths) {
  using namespace path_text;
  const std::pair<std::string, std::string> normalized[] = {
      {"", "."}, {"/", "/"}, {"a/./b/../c", "a/c"}, {"/a//b/", "/a/b/"}, {"../a/..", ".."}, {"/../x", "/x"},
  };
  for (const auto& [in, out] : normalized) EXPECT_EQ(normalize(in), out) << in;
  EXPECT_EQ(join({"/home/u/Downloads", "diagram.png"}), "/home/u/Downloads/diagram.png");
  EXPECT_EQ(join({"/a/", "/b", "", "../c"}), "/a/c");
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(resolve({"a", "/b", "c/"}, "/cwd"), "/b/c");
  EXPECT_EQ(resolve({"x"}, "/cwd"), "/cwd/x");
  const std::tuple<std::string, std::string, std::string, std::string> names[] = {
      // path, dirname, basename, extname
      {"/a/b/file.mmd", "/a/b", "file.mmd", "mmd"},
      {"/a/b/", "/a", "b", ""},
      {"file", ".", "file", ""},
      {"/file.tar.gz", "/", "file.tar.gz", "gz"},
      {"/.hidden", "/", ".hidden", ""},
      {"/", "/", "", ""},
  };
  for (const auto& [p, dir, base, ext] : names) {
    EXPECT_EQ(dirname(p), dir) << p;
    EXPECT_EQ(basename(p), base) << p;
    EXPECT_EQ(extname(p), ext) << p;
  }
  EXPECT_EQ(basename("/a/file.mmd", ".mmd"), "file");
  EXPECT_EQ(basename("/a/.mmd", ".mmd"), ".mmd");
}

TEST(DialogButtons, MapsButtonSetsToLabelsAndAnswers) {
  auto answers = [](const json& buttons) {
    std::string out;
    for (const auto& b : DialogPlugin::buttons_of(buttons)) out += (out.empty() ? "" : ",") + b.label + "=" + b.answer + (b.custom ? "*" : "");
    return out;
  };
  EXPECT_EQ(answers(nullptr), "_OK=Ok");
  EXPECT_EQ(answers("OkCancel"), "_OK=Ok,_Cancel=Cancel");
  EXPECT_EQ(answers("YesNo"), "_Yes=Yes,_No=No");
  EXPECT_EQ(answers({{"OkCancelCustom", {"Save", "Discard"}}}), "Save=Save*,Discard=Discard*");
  EXPECT_EQ(answers({{"OkCustom", "Got_it"}}), "Got_it=Got_it*");
  EXPECT_EQ(answers({{"YesNoCancelCustom", {"a", "b", "c"}}}), "a=a*,b=b*,c=c*");
  for (const json& bad : {json("Maybe"), json({{"OkCancelCustom", {"one"}}}), json({{"OkCustom", 1}}), json(3)}) {
    EXPECT_THROW(DialogPlugin::buttons_of(bad), std::runtime_error) << bad;
  }
}

TEST(OsLocale, TurnsPosixNamesIntoLanguageTags) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"zh_CN.UTF-8", "zh-CN"}, {"en_US", "en-US"}, {"de_DE@euro", "de-DE"},
      {"fr", "fr"},             {"C", std::nullopt}, {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(OsPlugin::bcp47_of(name), tag) << name;
}

TEST(EventNames, AllowOnlyPlainCharacters) {
  for (const char* name : {"menu", "open-files", "fs-watch-12", "window:close", "a/b_c"}) {
    EXPECT_TRUE(EventPlugin::valid_event_name(name)) << name;
  }
  for (const char* name : {"", "two words", "quote'", "semi;colon", "é"}) {
    EXPECT_FALSE(EventPlugin::valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace quillmap::host
