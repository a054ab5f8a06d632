/*
 * Compresses and decompresses whole buffers with brotli and formats SHA-256 digests of scripts for
 * a content security policy. The functions share no state, and failures of the codec come back as
 * errors.
 */
#include "serving/embedded_codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

#include <array>
#include <memory>

namespace leafmark {

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the compressed length, to which the buffer
  // is then cut.
  std::size_t size = out.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(),
                            &size, out.data()) != BROTLI_TRUE) {
    return make_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return make_error("brotli decoder could not start");
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, std::size_t{64} * 1024> buffer{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  // The decoder keeps its place between rounds and moves the input pointer on, while the output
  // buffer is reused from its start. An output of 150000 bytes can arrive as 65536, 65536 and
  // 18928.
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const auto status =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the status is looked at, because the final round can carry bytes too.
    out.insert(out.end(), buffer.data(), next_out);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was offered at once, so a wish for more means the data ends early.
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return make_error("brotli data is truncated");
    return make_error(std::string("brotli data is corrupt: ") +
                      BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

std::string script_digest(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), bytes.data(), bytes.size());
  // The 32 hash bytes become 44 Base64 characters, and the length macro adds room for the closing
  // zero that the append below relies on.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> base64{};
  sodium_bin2base64(base64.data(), base64.size(), hash.data(), hash.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string digest = "'sha256-";
  digest += base64.data();
  digest += "'";
  return digest;
}

}  // namespace leafmark
