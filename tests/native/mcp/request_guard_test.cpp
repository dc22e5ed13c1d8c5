#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mcp/request_guard.hpp"

namespace quillmap::mcp {
namespace {

constexpr std::string_view kToken = "0f8a3c2e-5b7d-4e1f-9a6b-2c3d4e5f6a7b";

TEST(RequestGuardTest, AuthorizationIsExactlyBearerAndTheToken) {
  const std::string good = "Bearer " + std::string(kToken);
  std::string upper_token(kToken);
  for (char& c : upper_token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::optional<std::string> value;
    bool authorized;
  };
  const std::vector<Case> cases = {
      {good, true},
      {std::nullopt, false},
      {"", false},
      {"bearer " + std::string(kToken), false},
      {"Bearer  " + std::string(kToken), false},
      {good + " ", false},
      {"Bearer " + upper_token, false},
      {"Bearer " + std::string(kToken.substr(1)), false},
      {"Bearer", false},
      {"Bearer ", false},
      {"Basic " + std::string(kToken), false},
      {good + "\x7f", false},
      {"Bearer\t" + std::string(kToken), false},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_EQ(is_authorized(value, kToken), c.authorized) << c.value.value_or("<none>");
  }
}

TEST(RequestGuardTest, JsonMediaTypes) {
  struct Case {
    std::optional<std::string> value;
    bool json;
  };
  const std::vector<Case> cases = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON", true},
      {"application/vnd.quill+json", true},
      {"application/+json", false},
      {"text/plain", false},
      {"text/json", false},
      {"application/jsonx", false},
      {"application/json\x01", false},
      {"application/jsön", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_EQ(is_json_media_type(value), c.json) << c.value.value_or("<none>");
  }
}

TEST(RequestGuardTest, OnlyLoopbackHostWithThePortAndNoOrigin) {
  EXPECT_TRUE(is_loopback_request("127.0.0.1:37078", false, 37078));
  EXPECT_FALSE(is_loopback_request("127.0.0.1:37078", true, 37078));
  for (const char* host : {"localhost:37078", "127.0.0.1", "127.0.0.1:37079", "evil.example:37078", "[::1]:37078", ""}) {
    EXPECT_FALSE(is_loopback_request(host, false, 37078)) << host;
  }
  EXPECT_FALSE(is_loopback_request(std::nullopt, false, 37078));
}

}  // namespace
}  // namespace quillmap::mcp
