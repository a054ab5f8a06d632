// A comparison of dotted version texts by their first three numbers.
#pragma once

#include <string_view>

namespace leafmark {

/// Compares the first three numeric parts of two versions ("1.2.3-beta" reads as 1.2.3).
/// Returns a negative number, zero or a positive number.
int compare_versions(std::string_view left, std::string_view right);

}  // namespace leafmark
