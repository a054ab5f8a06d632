// Reading the shell services' arguments beyond what a command call reads itself: raw values, ids, numbers,
// flags and the window a command is about; every fault is the bridge's "invalid args" text.
#pragma once

#include "core/bridge.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace leafmark::shell {

/// The argument `key` as sent, or null when the page left it out.
const Json* argument(const CommandCall& call, std::string_view key);
/// A required whole number from 0 to 2^32 - 1 (resource and listener ids).
Result<std::uint32_t> unsigned_argument(const CommandCall& call, std::string_view key);
/// A required finite number.
Result<double> number_argument(const CommandCall& call, std::string_view key);
/// A required true or false.
Result<bool> flag_argument(const CommandCall& call, std::string_view key);
/// The window a command is about: `label` when given, otherwise the calling window.
Result<std::string> window_label(const CommandCall& call);

}  // namespace leafmark::shell
