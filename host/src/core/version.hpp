// Semantic versions ("1.2.3-beta.1+build") read into their parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark {

struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  /// The pre-release identifiers, in order; empty for a release.
  std::vector<std::string> pre;
};

/// The parts of a semantic version; nothing when `view` is not one (or a part does not fit 64 bits).
std::optional<SemVer> parse_semver(std::string_view view);

}  // namespace leafmark
