// Fuzz target: an update server's answer read as a release manifest, and its version compared with ours.
#include "core/updater/release_manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The service reads the answer the same way: nesting past the limit is refused before the manifest is read.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes viewed as text
  const auto document = leafmark::parse_json({reinterpret_cast<const char*>(data), size});
  if (!document) return 0;
  static const std::vector<std::string> kKeys{"linux-x86_64-deb", "linux-x86_64"};
  auto manifest = leafmark::updater::parse_manifest(*document, kKeys);
  if (!manifest) return 0;
  (void)leafmark::updater::compare_semver(manifest->version, "1.0.3");
  (void)leafmark::to_json_text(*document);  // the check copies the document into its answer
  return 0;
}
