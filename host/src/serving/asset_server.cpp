/*
 * Answers a page request from the compressed files built into the program. serve_asset maps the
 * request path to a stored key, decompresses that file and then picks a content type from the path
 * and the decompressed bytes. Paths that match no file fall back to the index page, so the page
 * can handle its own routes. Leading bytes outrank the name's extension, except for ".svg".
 */
#include "serving/asset_server.hpp"

#include "serving/embedded_codec.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace leafmark {
namespace {

// Both sides are compared as unsigned bytes: where char is signed, a prefix byte such as 0x89
// would be negative and never match.
bool starts_with_bytes(std::span<const std::uint8_t> content, std::string_view prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Skips a UTF-8 byte order mark and then white space, so that a tag after them is still found at
// the start of the result.
std::string lower_head(std::span<const std::uint8_t> content, std::size_t count) {
  std::string head;
  std::size_t i = 0;
  if (starts_with_bytes(content, "\xEF\xBB\xBF")) i = 3;
  while (i < content.size() && std::isspace(content[i]) != 0) ++i;
  for (; i < content.size() && head.size() < count; ++i) {
    head.push_back(static_cast<char>(std::tolower(content[i])));
  }
  return head;
}

// The types recognised from leading bytes; plain text and anything unknown give "".
std::string sniffed_type(std::span<const std::uint8_t> content) {
  if (starts_with_bytes(content, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with_bytes(content, "GIF87a") || starts_with_bytes(content, "GIF89a")) return "image/gif";
  if (starts_with_bytes(content, "\xFF\xD8\xFF")) return "image/jpeg";
  // RIFF is a container used by other formats too, so the four bytes at offset 8 decide; the
  // length test makes that read valid.
  if (content.size() >= 12 && starts_with_bytes(content, "RIFF") &&
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes viewed as text
      std::string_view(reinterpret_cast<const char*>(content.data()) + 8, 4) == "WEBP") {
    return "image/webp";
  }
  // The length is given because the text starts with a zero byte; without it the prefix would be
  // empty and match any content.
  if (starts_with_bytes(content, std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(content, "wOF2")) return "font/woff2";
  if (starts_with_bytes(content, "%PDF-")) return "application/pdf";
  // Sixteen characters cover the longest tag below, which has 14.
  const std::string head = lower_head(content, 16);
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"}) {
    if (head.starts_with(tag)) return "text/html";
  }
  return "";
}

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension,
  // "v1.2/readme.txt" has "txt".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string type_by_extension(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
      {"map", "application/json"},
  }};
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [name, type] : kTypes) {
    if (name == lower) return std::string(type);
  }
  // Routes without an extension, such as "/settings", end here too when their bytes show no type.
  return "text/html";
}

std::string_view without_query(std::string_view request_path) {
  const auto cut = request_path.find_first_of("?#");
  return cut == std::string_view::npos ? request_path : request_path.substr(0, cut);
}

}  // namespace

std::string resolve_asset_key(const EmbeddedFiles& files, std::string_view request_path) {
  std::string_view path = without_query(request_path);
  // For "/docs/?x=1" the query goes first, then one slash at each end, which leaves "docs"; the
  // keys tried are "/docs", "/docs.html" and "/docs/index.html". A bare "/" becomes empty and asks
  // for "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const std::string base = "/" + std::string(path);
  for (const std::string& key : {base, base + ".html", base + "/index.html"}) {
    if (files.files.contains(key)) return key;
  }
  // This key is not looked up here, so the caller must still handle its absence.
  return "/index.html";
}

std::string asset_content_type(std::string_view request_path, std::span<const std::uint8_t> content) {
  const std::string_view path = without_query(request_path);
  // SVG is text without a signature that the sniffing knows, so the name has to settle it first.
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (std::string sniffed = sniffed_type(content); !sniffed.empty()) return sniffed;
  return type_by_extension(extension_of(path));
}

Result<ServedAsset> serve_asset(const EmbeddedFiles& files, std::string_view request_path) {
  const std::string key = resolve_asset_key(files, request_path);
  const auto found = files.files.find(key);
  if (found == files.files.end()) return make_error("the page's files hold no " + key);
  auto body = brotli_decompress(found->second);
  if (!body) return make_error("the stored file " + key + " cannot be read: " + body.message());
  // The type needs the decompressed bytes, so it is worked out before the body is moved into the
  // answer. It follows the requested path, not the key that was found.
  std::string type = asset_content_type(request_path, *body);
  return ServedAsset{std::move(*body), std::move(type)};
}

}  // namespace leafmark
