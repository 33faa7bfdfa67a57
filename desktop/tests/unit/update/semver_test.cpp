/*
 * Checks that version texts are parsed strictly, that parsed versions have a total order, and that
 * leading v's are stripped by a separate helper. The parser refuses `v1.0.0`, so text that may
 * carry a v has to go through strip_leading_v first.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// Leading zeros are refused in the three numbers and in numeric pre-release parts, but allowed in
// build metadata; a number too large to hold is refused as well.
TEST(SemVer, ParsesOnlyWellFormedVersions) {
  for (const char* good : {"0.6.38", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                           "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001"})
    EXPECT_TRUE(SemVer::parse(good).has_value()) << good;
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.0.0-a..b",
                          "v1.0.0", "1.0.0 ", "1.0.x", "1.0.0-a_b", "99999999999999999999.0.0"})
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
}

// Build metadata takes part in the order: `0.6.38` is below `0.6.38+build.1`. Numeric parts
// compare as numbers, so beta.2 is below beta.11.
TEST(SemVer, OrdersByPrecedence) {
  // Each is below the next.
  const char* ascending[] = {
      "0.6.9",         "0.6.37",         "0.6.38-alpha", "0.6.38-alpha.1", "0.6.38-alpha.beta", "0.6.38-beta",
      "0.6.38-beta.2", "0.6.38-beta.11", "0.6.38-rc.1",  "0.6.38",         "0.6.38+build.1",    "0.6.38+build.2",
      "0.6.39",        "0.7.0",          "1.0.0",        "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = SemVer::parse(ascending[i]), b = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*b, *a);
  }
  EXPECT_EQ(*SemVer::parse("1.2.3-rc.1"), *SemVer::parse("1.2.3-rc.1"));
  // Build metadata is told apart by its text, leading zeros included.
  EXPECT_NE(*SemVer::parse("1.2.3+001"), *SemVer::parse("1.2.3+1"));
}

TEST(SemVer, StripsEveryLeadingV) {
  EXPECT_EQ(strip_leading_v("vv1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("V1.2.3"), "V1.2.3");
}

}  // namespace
}  // namespace orvik
