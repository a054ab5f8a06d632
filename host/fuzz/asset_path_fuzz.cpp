// Fuzz target: a request path of the web view resolved to an embedded file and given its content type.
#include "serving/asset_server.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint8_t, 4> kStored{1, 2, 3, 4};
  static const leafmark::EmbeddedFiles kFiles = [] {
    leafmark::EmbeddedFiles files;
    for (const char* key : {"/index.html", "/sw.js", "/assets/index-a1.js", "/assets/index-a1.css",
                            "/icons/icon-32.png", "/docs/index.html", "/about.html"}) {
      files.files.emplace(key, std::span<const std::uint8_t>(kStored));
    }
    return files;
  }();
  // The first half is the path, the second the content whose leading bytes are sniffed.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes viewed as text
  const std::string_view path(reinterpret_cast<const char*>(data), size / 2);
  const std::string key = leafmark::resolve_asset_key(kFiles, path);
  if (!kFiles.files.contains(key)) __builtin_trap();  // every path must be answered by a stored file
  (void)leafmark::asset_content_type(path, std::span<const std::uint8_t>(data + size / 2, size - size / 2));
  return 0;
}
