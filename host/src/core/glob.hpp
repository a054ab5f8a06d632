// Glob matching for the window, web-view and address patterns of permission grants.
#pragma once

#include <string_view>

namespace leafmark {

/// Matches `text` against a glob: "*" any run of characters, "?" one character, "[abc]" / "[a-z]" / "[!a]"
/// a character class; every other character matches itself. The whole text must match.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace leafmark
