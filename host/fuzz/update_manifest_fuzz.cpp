// Fuzz target: an update server's answer read as a release manifest, and its version compared with ours.
#include "core/updater/release_manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = leafmark::Json::parse(data, data + size, nullptr, false);
  if (document.is_discarded()) return 0;
  static const std::vector<std::string> kKeys{"linux-x86_64-deb", "linux-x86_64"};
  auto manifest = leafmark::updater::parse_manifest(document, kKeys);
  if (manifest) (void)leafmark::updater::compare_semver(manifest->version, "1.0.3");
  return 0;
}
