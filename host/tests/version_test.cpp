#include "core/version.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CompareVersions, ComparesTheFirstThreeNumericParts) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  };
  const Case cases[] = {
      {"1.0.3", "1.0.3", 0},  {"1.0.3", "1.0.4", -1},       {"1.10.0", "1.9.9", 1},
      {"2", "1.9.9", 1},      {"1.0.3-beta", "1.0.3", 0},   {"1.0.3.9", "1.0.3", 0},
  };
  for (const auto& c : cases) {
    const int result = leafmark::compare_versions(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.left << " vs " << c.right;
  }
}

}  // namespace
