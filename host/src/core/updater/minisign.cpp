/*
 * Decides whether a block of bytes was signed with a given key. verify_minisign unwraps two layers
 * of Base64, the outer one around the whole key or signature file and the inner one on single
 * lines of it, then checks the file signature over a hash of the data and the global signature
 * over the trusted comment. The first check that fails returns its own error, and success is
 * returned only after both signatures hold. No state is kept between calls.
 */
#include "core/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

namespace leafmark::updater {
namespace {

// Decodes padded Base64, skipping line breaks. The output buffer starts at the text's length, more
// than enough as four characters give at most three bytes, and shrinks to the decoded length.
// libsodium can stop early at a foreign character and still report success, so the end pointer
// must reach the end of the text.
Result<std::vector<unsigned char>> decode_base64(std::string_view text) {
  // An empty text decodes to nothing; libsodium must not be handed the null buffer of an empty vector.
  if (text.empty()) return std::vector<unsigned char>{};
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return make_error("invalid base64");
  }
  out.resize(length);
  return out;
}

// The views point into `text`, which must outlive them. A closing line break adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdSize = 8;

struct PublicKey {
  std::array<unsigned char, kKeyIdSize> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

Result<PublicKey> read_public_key(std::string_view base64_file) {
  auto file = decode_base64(base64_file);
  if (!file) return make_error("The updater public key is not a valid Base64 text of a minisign public-key file.");
  const std::string text(file->begin(), file->end());
  const auto lines = lines_of(text);
  if (lines.size() < 2) return make_error("The updater public key is not a minisign public-key file.");
  // The first line is a free comment and is not read. The second holds 2 algorithm bytes, 8 key id
  // bytes and the 32 byte key, 42 in all. The mark here is "Ed", unlike the "ED" a signature
  // carries.
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return make_error("The updater public key is not a minisign Ed25519 public key.");
  }
  PublicKey key;
  std::copy_n(raw->begin() + 2, kKeyIdSize, key.key_id.begin());
  std::copy_n(raw->begin() + 2 + kKeyIdSize, crypto_sign_PUBLICKEYBYTES, key.key.begin());
  return key;
}

}  // namespace

Result<void> verify_minisign(std::span<const unsigned char> data, std::string_view public_key_base64,
                             std::string_view signature_base64) {
  if (sodium_init() < 0) return make_error("The signature verifier could not start.");
  auto key = read_public_key(public_key_base64);
  if (!key) return key.error();

  auto file = decode_base64(signature_base64);
  if (!file) {
    return make_error(
        "The update signature is not a valid Base64 text; it must be the contents of the \".sig\" file as a text.");
  }
  const std::string text(file->begin(), file->end());
  const auto lines = lines_of(text);
  // The count is tested first because lines[1] to lines[3] are read from here on.
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) {
    return make_error("The update signature is not a minisign signature file.");
  }
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_BYTES) {
    return make_error("The update signature is not a minisign signature.");
  }
  // Only the pre-hashed form ("ED") is accepted: it is what minisign writes, and one form keeps the check simple.
  if ((*raw)[0] != 'E' || (*raw)[1] != 'D') {
    return make_error(
        "The update signature uses an unsupported minisign algorithm; only pre-hashed signatures are accepted.");
  }
  // Only tells a wrong key apart from a damaged file; the proof is the signature check below.
  if (!std::equal(key->key_id.begin(), key->key_id.end(), raw->begin() + 2)) {
    return make_error("The update was signed with a different key than the one this program trusts.");
  }
  const unsigned char* signature = raw->data() + 2 + kKeyIdSize;

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(signature, digest.data(), digest.size(), key->key.data()) != 0) {
    return make_error("The update signature does not match the downloaded file.");
  }

  // The global signature covers the file signature and the trusted comment, so neither can be swapped.
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return make_error("The update signature's trusted comment is not signed.");
  // The 64 signature bytes are followed by the comment without its prefix, so a 20 byte comment
  // gives 84 signed bytes.
  std::vector<unsigned char> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(), key->key.data()) != 0) {
    return make_error("The update signature's trusted comment does not match its global signature.");
  }
  return {};
}

}  // namespace leafmark::updater
