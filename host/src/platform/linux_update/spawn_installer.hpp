// Starting a verified installer program on Linux: posix_spawn with a fixed argument list, never a shell.
#pragma once

#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace leafmark::linux_update {

/// Starts `program` with `arguments` (argv[0] excluded) and the current environment, without waiting.
Result<void> spawn_installer(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace leafmark::linux_update
