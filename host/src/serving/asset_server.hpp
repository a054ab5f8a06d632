// Serving the page from the embedded files: which stored file answers a request path, and as what type.
#pragma once

#include "core/context.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark {

/// The key that answers `request_path` (query allowed): the file itself, then ".html", then "/index.html"
/// beneath it, and otherwise "/index.html" (single-page fallback).
std::string resolve_asset_key(const EmbeddedFiles& files, std::string_view request_path);

/// ".svg" by name; else the type the leading bytes show; else (unknown or plain text) the name's extension,
/// "text/html" when that is unknown too.
std::string asset_content_type(std::string_view request_path, std::span<const std::uint8_t> content);

struct ServedAsset {
  std::vector<std::uint8_t> body;
  std::string content_type;
};

/// Answers one request from the embedded files, decompressing the stored value.
Result<ServedAsset> serve_asset(const EmbeddedFiles& files, std::string_view request_path);

}  // namespace leafmark
