#include <gtest/gtest.h>

#include "host/plugins/updater/manifest.hpp"

namespace quillmap {
namespace {

// The release read for "linux-x86_64" as "version url signature", or the
// error's text.
std::string read(const std::string& json) {
  try {
    const auto m = host::parse_update_manifest(json, "linux-x86_64");
    return m.version + " " + m.url + " " + m.signature + (m.notes.empty() ? "" : " notes:" + m.notes);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
}

TEST(UpdateManifest, ReadsThePlatformsReleaseOrTheTopLevelOne) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"version":"1.2.3","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z","platforms":{
          "windows-x86_64":{"url":"https://e.test/w.msi","signature":"W"},
          "linux-x86_64":{"url":"https://e.test/q","signature":"S"}}})",
       "1.2.3 https://e.test/q S notes:Fixes"},
      {R"({"version":"v2.0.0-rc.1","url":"https://e.test/q2","signature":"T"})", "v2.0.0-rc.1 https://e.test/q2 T"},
      {R"({"version":"1.2.3","platforms":{"darwin-aarch64":{"url":"https://e.test/m","signature":"S"}}})",
       "the manifest has no release for linux-x86_64"},
      {R"({"version":"1.2.3","platforms":{"linux-x86_64":{"url":"http://e.test/q","signature":"S"}}})",
       "the update's address is not https: http://e.test/q"},
      {R"({"version":"1.2.3","platforms":{"linux-x86_64":{"url":"https://e.test/q"}}})",
       "the manifest has no \"signature\""},
      {R"({"version":"1.2","url":"https://e.test/q","signature":"S"})",
       "the manifest's version \"1.2\" is not a semantic version"},
      {R"({"url":"https://e.test/q","signature":"S"})", "the manifest has no \"version\""},
      {R"({"version":1,"url":"https://e.test/q","signature":"S"})", "\"version\" in the manifest is not a text"},
      {R"({"version":"1.2.3","platforms":[]})", "\"platforms\" in the manifest is not an object"},
      {R"(<html>Not Found</html>)", "the manifest is not a JSON object"},
      {R"(["1.2.3"])", "the manifest is not a JSON object"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;
}

TEST(UpdateManifest, TargetNamesLinuxAndTheMachine) {
  const std::string target = host::update_target();
  EXPECT_TRUE(target.starts_with("linux-")) << target;
  EXPECT_GT(target.size(), 6u);
}

}  // namespace
}  // namespace quillmap
