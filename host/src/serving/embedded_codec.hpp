// The embedded page files' encoding: brotli compression for storage and the script digests beside them.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace leafmark {

/// Compresses at brotli's highest quality (done once, when the program is built).
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);
/// Decompresses one stored value (done on every request).
Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);
/// The content-security-policy source form of a script's digest: "'sha256-<Base64 of SHA-256>'".
std::string script_digest(std::span<const std::uint8_t> bytes);

}  // namespace leafmark
