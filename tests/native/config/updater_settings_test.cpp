#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/updater_settings.hpp"
#include "host/plugins/updater/minisign.hpp"

namespace quillmap {
namespace {

host::UpdaterSettings with_env(const std::map<std::string, std::string>& env) {
  return config::updater_settings([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(UpdaterSettings, ReleaseEndpointsAndAUsableKey) {
  const auto settings = with_env({});
  ASSERT_EQ(settings.endpoints.size(), 2u);
  EXPECT_TRUE(settings.endpoints[0].starts_with("https://") && settings.endpoints[0].ends_with("/latest.json"));
  EXPECT_TRUE(settings.endpoints[1].starts_with("https://") &&
              settings.endpoints[1].ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(settings.pubkey.size(), 152u);
  EXPECT_NO_THROW(host::parse_minisign_public_key(settings.pubkey));
  EXPECT_EQ(settings.ca_file, "");
}

TEST(UpdaterSettings, TheTestServerAppliesOnlyWithAllThreeVariables) {
  const std::map<std::string, std::string> all = {{"QUILLMAP_UPDATER_ENDPOINT", "https://127.0.0.1:4443/latest.json"},
                                                  {"QUILLMAP_UPDATER_PUBKEY", "KEY"},
                                                  {"QUILLMAP_UPDATER_CA_FILE", "/tmp/ca.pem"}};
  const auto test = with_env(all);
  EXPECT_EQ(test.endpoints, std::vector<std::string>{"https://127.0.0.1:4443/latest.json"});
  EXPECT_EQ(test.pubkey, "KEY");
  EXPECT_EQ(test.ca_file, "/tmp/ca.pem");
  for (const auto& [left_out, value] : all) {
    auto partial = all;
    partial.erase(left_out);
    EXPECT_EQ(with_env(partial).endpoints, with_env({}).endpoints) << left_out;
    partial[left_out] = "";
    EXPECT_EQ(with_env(partial).pubkey, with_env({}).pubkey) << left_out;
  }
}

}  // namespace
}  // namespace quillmap
