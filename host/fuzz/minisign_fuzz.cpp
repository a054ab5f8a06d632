// Fuzz target: the minisign verifier, given a public key text, a signature text and the signed bytes.
// Input: public-key Base64, a line feed, signature Base64, a line feed, then the data.
#include "core/updater/minisign.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes viewed as text
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto first = all.find('\n');
  if (first == std::string_view::npos) return 0;
  const auto second = all.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  const auto key = all.substr(0, first);
  const auto signature = all.substr(first + 1, second - first - 1);
  const std::span<const unsigned char> signed_bytes(data + second + 1, size - second - 1);
  (void)leafmark::updater::verify_minisign(signed_bytes, key, signature);
  return 0;
}
