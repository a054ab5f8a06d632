// Starting the running executable again with its own arguments (the restart of the process service), POSIX.
#pragma once

#include "core/result.hpp"

#include <string>
#include <vector>

namespace leafmark::posix {

/// Starts /proc/self/exe with `arguments` (argv[0] included) and the current environment, without waiting.
Result<void> relaunch_self(const std::vector<std::string>& arguments);

}  // namespace leafmark::posix
