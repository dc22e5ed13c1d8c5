#include <gtest/gtest.h>

#include "host/plugins/updater/semver.hpp"

namespace quillmap {
namespace {

int compare(const char* a, const char* b) {
  const auto x = host::parse_semver(a), y = host::parse_semver(b);
  EXPECT_TRUE(x && y) << a << " " << b;
  return x && y ? host::compare_semver(*x, *y) : 0;
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version comes strictly before the next.
  const char* ascending[] = {"0.8.1",     "0.8.2-alpha", "0.8.2-alpha.1", "0.8.2-alpha.beta", "0.8.2-beta.2",
                             "0.8.2-beta.11", "0.8.2-rc.1", "0.8.2",        "0.8.10",          "0.9.0",
                             "1.0.0",     "2.0.0",       "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(compare(ascending[i], ascending[i + 1]), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare(ascending[i + 1], ascending[i]), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata and a leading "v" do not count.
  EXPECT_EQ(compare("1.2.3+linux.5", "1.2.3"), 0);
  EXPECT_EQ(compare("v1.2.3", "1.2.3"), 0);
}

TEST(SemVer, RefusesMalformedVersions) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                          "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "a.b.c", "-1.2.3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(host::parse_semver(bad)) << '"' << bad << '"';
  }
  const auto full = host::parse_semver("1.2.3-rc.1+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->major * 100 + full->minor * 10 + full->patch, 123u);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full->build, "build.7");
}

}  // namespace
}  // namespace quillmap
