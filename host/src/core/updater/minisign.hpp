// Verification of minisign signatures (Ed25519 over the BLAKE2b-512 hash of the file) with libsodium.
#pragma once

#include "core/result.hpp"

#include <span>
#include <string>
#include <string_view>

namespace leafmark::updater {

/// Checks `data` against `signature_base64` (the Base64 text of a ".sig" file) with the key in
/// `public_key_base64` (the Base64 text of a ".pub" file). Also checks the trusted comment's global signature.
Result<void> verify_minisign(std::span<const unsigned char> data, std::string_view public_key_base64,
                             std::string_view signature_base64);

}  // namespace leafmark::updater
