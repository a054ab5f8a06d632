// The host's build identity and a comparison of dotted version texts.
#pragma once

#include <string_view>

namespace leafmark {

inline constexpr std::string_view kAppVersion = "1.0.3";

/// Compares the first three numeric parts of two versions ("1.2.3-beta" reads as 1.2.3).
/// Returns a negative number, zero or a positive number.
int compare_versions(std::string_view left, std::string_view right);

}  // namespace leafmark
