// Unpacking a verified update archive (ZIP) into a fresh private folder, where its installer is made runnable.
#pragma once

#include "core/result.hpp"

#include <filesystem>
#include <span>

namespace leafmark::linux_update {

/// Unpacks `archive` into a new private temporary folder and answers its installer (the first ".run"
/// entry); entries that would land outside the folder are skipped. On failure the folder is removed.
Result<std::filesystem::path> unpack_update(std::span<const unsigned char> archive);

}  // namespace leafmark::linux_update
