#include <gtest/gtest.h>

#include <string>

#include "host/plugins/default_handler.hpp"
#include "shell/navigation_guard.hpp"

namespace quillmap {
namespace {

TEST(NavigationGuardTest, OnlyOwnContentPasses) {
  const std::pair<const char*, bool> cases[] = {
      {"quillmap://localhost/edit", true},
      {"quillmap://localhost/edit?x=1#top", true},
      {"QUILLMAP://localhost/", true},
      {"blob:quillmap://localhost/0b6c2f0e", true},
      {"data:text/html,hello", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:config", false},
      {"quillmap://localhost.example.org/", false},
      {"quillmap://user@localhost/", false},
      {"quillmap://localhost:8080/", false},
      {"quillmap://other/", false},
      // The asset host name over http stays outside on this platform: any
      // local web server could answer there.
      {"http://quillmap.localhost/", false},
      {"https://quillmap.localhost/edit", false},
      {"https://example.org/", false},
      {"mailto:someone@example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [url, own] : cases) EXPECT_EQ(shell::is_own_content(url), own) << url;
}

TEST(NavigationGuardTest, OnlyWebMailAndTelephoneAddressesGoToTheSystem) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/", true}, {"HTTP://example.org/", true}, {"mailto:a@b.c", true},
      {"tel:+123", true},             {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"ftp://example.org/", false},  {"smb://server/share", false}, {"example.org", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(host::is_browser_address(url), allowed) << url;
}

}  // namespace
}  // namespace quillmap
