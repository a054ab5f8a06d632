#include "core/version.hpp"

#include <array>
#include <cctype>

namespace leafmark {
namespace {

std::array<long, 3> numeric_parts(std::string_view text) {
  std::array<long, 3> parts{0, 0, 0};
  std::size_t index = 0;
  for (std::size_t part = 0; part < parts.size() && index < text.size(); ++part) {
    long value = 0;
    while (index < text.size() && std::isdigit(static_cast<unsigned char>(text[index])) != 0) {
      value = value * 10 + (text[index] - '0');
      ++index;
    }
    parts[part] = value;
    if (index >= text.size() || text[index] != '.') break;
    ++index;
  }
  return parts;
}

}  // namespace

int compare_versions(std::string_view left, std::string_view right) {
  const auto a = numeric_parts(left);
  const auto b = numeric_parts(right);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace leafmark
