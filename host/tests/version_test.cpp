/*
 * Checks that parse_semver splits the pre-release at its dots and keeps build text out of it, and
 * that it refuses leading zeros, missing or extra parts, and 2^64 as a major number.
 */
#include "core/version.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SemVer, ReadsTheThreeNumbersAndThePreReleaseOfASemanticVersionOnly) {
  const auto release = leafmark::parse_semver("1.10.3");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->major, 1u);
  EXPECT_EQ(release->minor, 10u);
  EXPECT_EQ(release->patch, 3u);
  EXPECT_TRUE(release->pre.empty());
  const auto beta = leafmark::parse_semver("2.0.0-beta.1+build.5");
  ASSERT_TRUE(beta);
  EXPECT_EQ(beta->pre, (std::vector<std::string>{"beta", "1"}));
  for (const char* text : {"1.0", "01.0.0", "1.0.0.1", "v1.0.0", "18446744073709551616.0.0", ""}) {
    EXPECT_FALSE(leafmark::parse_semver(text)) << text;
  }
}

}  // namespace
