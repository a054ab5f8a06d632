// The "image" service: RGBA images held for the page as resources (made from pixels, PNG bytes or a PNG
// file) and read back as pixels and size; "plugin:resources|close" releases them.
#pragma once

#include "core/bridge.hpp"
#include "core/context.hpp"
#include "core/process_service.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <span>

namespace leafmark::shell {

/// Decodes PNG bytes into 8-bit RGBA pixels; anything else is an error.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes);

/// The images among the page's resources: a resource id is an image only when this registry made it.
class ImageRegistry {
 public:
  explicit ImageRegistry(ResourceTable& resources) : resources_(resources) {}
  std::uint32_t add(RgbaImage image);
  /// The image held under `rid`; an id that holds no image (or one since closed) is an error.
  Result<std::shared_ptr<RgbaImage>> get(std::uint32_t rid);

 private:
  ResourceTable& resources_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::weak_ptr<RgbaImage>> images_;
};

std::shared_ptr<const Service> make_image_service(const std::shared_ptr<ImageRegistry>& registry);

}  // namespace leafmark::shell
