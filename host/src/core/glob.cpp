#include "core/glob.hpp"

#include <cstddef>
#include <optional>

namespace leafmark {
namespace {

// Tries the character class that opens at pattern[at] ("["); answers whether `c` is in it and where the
// pattern continues, or nothing when the "[" has no closing "]" (it then stands for itself).
std::optional<std::pair<bool, std::size_t>> match_class(std::string_view pattern, std::size_t at, char c) {
  std::size_t i = at + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    const char low = pattern[i];
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      const char high = pattern[i + 2];
      matched = matched || (low <= c && c <= high);
      i += 3;
    } else {
      matched = matched || low == c;
      ++i;
    }
  }
  if (i >= pattern.size()) return std::nullopt;
  return std::make_pair(matched != negated, i + 1);
}

}  // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one backtracking loop reads best whole
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star_pattern;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_pattern = ++p;
      star_text = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pattern[p] == '[') {
        if (const auto cls = match_class(pattern, p, text[t])) {
          if (cls->first) {
            p = cls->second;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pattern[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (!star_pattern) return false;
    p = *star_pattern;
    t = ++star_text;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace leafmark
