/*
 * Splits semantic version text into three numbers and its pre-release identifiers. A regular
 * expression settles the shape first, so the number conversion meets digits only and can fail only
 * on overflow; either failure gives an empty optional. Build metadata after "+" is matched but not
 * kept.
 */
#include "core/version.hpp"

#include <charconv>
#include <regex>

namespace leafmark {
namespace {

/// A decimal part of a version; one too large for 64 bits makes the version unreadable, not an exception.
std::optional<unsigned long long> version_number(const std::ssub_match& part) {
  unsigned long long value = 0;
  const std::string text = part.str();
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view view) {
  static const std::regex pattern(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)");
  const std::string text(view);
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  const auto major = version_number(match[1]);
  const auto minor = version_number(match[2]);
  const auto patch = version_number(match[3]);
  if (!major || !minor || !patch) return std::nullopt;
  SemVer version{*major, *minor, *patch, {}};
  const std::string pre = match[4];
  // For "beta.1" the first cut is "beta"; the second search finds no dot, so the count runs far
  // past the end and substr clips it to "1".
  for (std::size_t start = 0; !pre.empty() && start <= pre.size();) {
    const auto dot = pre.find('.', start);
    version.pre.push_back(pre.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return version;
}

}  // namespace leafmark
