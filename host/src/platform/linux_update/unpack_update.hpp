// Unpacking a verified update archive (ZIP) into a fresh private folder, where its installer is made runnable.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace leafmark::linux_update {

/// The most bytes an update may unpack to: a small archive can hold far more than it weighs.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{200} << 20;

/// Unpacks `archive` into a new private temporary folder and answers its installer (the first ".run"
/// entry); entries that would land outside the folder are skipped. An archive whose entries come to more
/// than `max_unpacked_bytes` is refused. On failure the folder is removed.
Result<std::filesystem::path> unpack_update(std::span<const unsigned char> archive,
                                            std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

}  // namespace leafmark::linux_update
