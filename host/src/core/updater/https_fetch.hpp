// GET requests over HTTPS only, with libcurl: certificates verified, the body delivered piece by piece.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace leafmark::updater {

/// The most body bytes a fetch accepts, and the error text of a longer body.
struct BodyLimit {
  std::uint64_t bytes = 0;
  std::string refusal;
};

struct FetchRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<long long> timeout_ms;
  std::optional<std::string> proxy;
  /// Extra certificate authorities to trust (tests only); empty means the system's.
  std::string ca_file;
  std::string user_agent;
  /// A body announced or received longer than this ends the transfer with the limit's refusal.
  std::optional<BodyLimit> limit;
};

struct FetchAnswer {
  /// Known from the first piece of the body on.
  long status = 0;
  /// The "Content-Length" header as a decimal number, when it is one.
  std::optional<unsigned long long> content_length;
  std::vector<unsigned char> body;
};

/// Called with each piece of the body as it arrives (never with an empty piece).
using PieceHandler = std::function<void(std::span<const unsigned char> piece, const FetchAnswer& so_far)>;

/// Whether `url` may be fetched: https only.
bool is_secure_url(const std::string& url);

/// Sends the request and collects the body; a transport failure is an error, any HTTP status is an answer.
Result<FetchAnswer> https_get(const FetchRequest& request, const PieceHandler& on_piece = {});

/// Reads a "Content-Length" value: decimal digits with an optional leading plus sign.
std::optional<unsigned long long> parse_content_length(std::string_view value);

}  // namespace leafmark::updater
