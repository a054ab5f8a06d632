/*
 * Turns pixels, PNG bytes or a PNG file named by the page into RGBA images held in the resource
 * table, and answers their pixels or size by resource id. The three ways in end in
 * `ImageRegistry::add`; the two ways out begin with `ImageRegistry::get`. The table owns the
 * images, while the registry remembers which ids are images, behind its own mutex because commands
 * run both inline and as worker tasks.
 */
#include "core/shell/image_service.hpp"

#include "core/shell/arguments.hpp"

#include <png.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace leafmark::shell {
namespace {

// Bounds that keep a page's image from taking the host's memory: 8192 pixels a side, 64 MiB of input.
constexpr std::uint32_t kMaxSide = 8192;
// Counts list entries or file bytes, not decoded pixels: 4096 × 4096 × 4 bytes is exactly 64 MiB,
// the largest square "new" takes, while a PNG may unpack to 8192 × 8192 × 4 bytes, or 256 MiB.
constexpr std::size_t kMaxInputBytes = std::size_t{64} * 1024 * 1024;

Result<std::vector<std::uint8_t>> byte_list(const CommandCall& call, std::string_view key) {
  const Json* value = argument(call, key);
  if (value == nullptr)
    return call.invalid_args(key, "command " + std::string(call.name()) + " missing required key " + std::string(key));
  if (!value->is_array()) return call.invalid_args(key, "expected a list of bytes");
  // Checked before `reserve`, so an oversized list is refused before memory is set aside for its
  // copy.
  if (value->size() > kMaxInputBytes) return call.invalid_args(key, "more than 64 MiB of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const auto& byte : *value) {
    // Negative numbers and fractions fail here, as 256 does, so the cast below loses nothing.
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
      return call.invalid_args(key, "expected a list of bytes");
    bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return bytes;
}

Result<std::uint32_t> side(const CommandCall& call, std::string_view key) {
  auto value = unsigned_argument(call, key);
  if (!value) return value.error();
  if (*value == 0 || *value > kMaxSide) return call.invalid_args(key, "expected a side from 1 to 8192 pixels");
  return value;
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("the image file " + path + " cannot be opened");
  std::vector<std::uint8_t> bytes;
  std::array<char, 65536> chunk{};
  // The last, short read fails yet leaves its bytes, which `gcount` reports: 100,000 bytes come as
  // 65,536, then 34,464 with the stream failed, then 0, which ends the loop.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + in.gcount());
    if (bytes.size() > kMaxInputBytes) return make_error("the image file " + path + " is larger than 64 MiB");
  }
  return bytes;
}

}  // namespace

std::uint32_t ImageRegistry::add(RgbaImage image) {
  auto held = std::make_shared<RgbaImage>(std::move(image));
  const std::uint32_t rid = resources_.add(held);
  std::lock_guard lock(mutex_);
  // Stored as a weak reference beside the table's own, so closing the resource can free the image.
  images_[rid] = held;
  return rid;
}

Result<std::shared_ptr<RgbaImage>> ImageRegistry::get(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  const auto found = images_.find(rid);
  // Null for an unknown id and for an image already freed; the comparison below catches one that
  // is still alive elsewhere, such as in a menu item's icon, after its id was closed.
  auto image = found == images_.end() ? nullptr : found->second.lock();
  // The same object must still be held under that id: a closed image's id is not an image any more.
  if (image == nullptr || resources_.get(rid) != image) {
    if (found != images_.end()) images_.erase(found);
    return make_error("The resource id " + std::to_string(rid) + " is invalid.");
  }
  return image;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    png_image_free(&image);
    return make_error("the image is not a PNG image");
  }
  // Only the header has been read at this point, so a huge image is refused before its pixels are
  // allocated.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return make_error("the image is larger than 8192 pixels a side");
  }
  // Set before the buffer is made, because `PNG_IMAGE_SIZE` is worked out from it; libpng converts
  // other colour types to this format.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, so the buffer is exactly width × height × 4
  // bytes. Finishing also releases libpng's state, so success needs no `png_image_free`.
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    const std::string reason = static_cast<const char*>(image.message);
    png_image_free(&image);
    return make_error("the PNG image cannot be read: " + reason);
  }
  return out;
}

namespace {

Result<Json> image_from_pixels(ImageRegistry& registry, const CommandCall& call) {
  auto width = side(call, "width");
  if (!width) return width.error();
  auto height = side(call, "height");
  if (!height) return height.error();
  auto rgba = byte_list(call, "rgba");
  if (!rgba) return rgba.error();
  // A 2 × 3 image needs 24 bytes; a longer or shorter list is refused, so the stored pixels match
  // their sides.
  if (rgba->size() != static_cast<std::size_t>(*width) * *height * 4) {
    return call.invalid_args("rgba", "expected width × height × 4 bytes");
  }
  return Json(registry.add(RgbaImage{*width, *height, std::move(*rgba)}));
}

// Takes the result unopened, so a fault from the byte list or from the file is passed on in one
// place.
Result<Json> image_from_png(ImageRegistry& registry, Result<std::vector<std::uint8_t>> bytes) {
  if (!bytes) return bytes.error();
  auto image = decode_png(*bytes);
  if (!image) return image.error();
  return Json(registry.add(std::move(*image)));
}

Result<Json> image_answer(ImageRegistry& registry, const CommandCall& call, bool pixels) {
  auto rid = unsigned_argument(call, "rid");
  if (!rid) return rid.error();
  auto image = registry.get(*rid);
  if (!image) return image.error();
  if (pixels) return Json((*image)->rgba);
  return Json{{"width", (*image)->width}, {"height", (*image)->height}};
}

}  // namespace

std::shared_ptr<const Service> make_image_service(const std::shared_ptr<ImageRegistry>& registry) {
  auto service = std::make_shared<Service>("image");
  service->add("new", Execution::inline_call,
               [registry](const CommandCall& call) { return image_from_pixels(*registry, call); });
  service->add("from_bytes", Execution::worker_task,
               [registry](const CommandCall& call) { return image_from_png(*registry, byte_list(call, "bytes")); });
  service->add("from_path", Execution::worker_task, [registry](const CommandCall& call) -> Result<Json> {
    auto path = call.text("path");
    if (!path) return path.error();
    return image_from_png(*registry, read_file(*path));
  });
  service->add("rgba", Execution::inline_call,
               [registry](const CommandCall& call) { return image_answer(*registry, call, true); });
  service->add("size", Execution::inline_call,
               [registry](const CommandCall& call) { return image_answer(*registry, call, false); });
  return service;
}

}  // namespace leafmark::shell
