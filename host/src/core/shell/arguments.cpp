/*
 * Reads typed arguments out of a command call, answering a missing or unsuitable value with an
 * error that names the key.
 */
#include "core/shell/arguments.hpp"

#include <cmath>
#include <limits>

namespace leafmark::shell {

// The pointer leads into the call's own arguments, so it must not outlive them. A key holding JSON
// null gives a non-null pointer, which is why callers test for both.
const Json* argument(const CommandCall& call, std::string_view key) {
  const Json& args = call.args();
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

Result<std::uint32_t> unsigned_argument(const CommandCall& call, std::string_view key) {
  auto value = call.integer(key, std::nullopt);
  if (!value) return value.error();
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return call.invalid_args(key, "expected a whole number from 0 to 4294967295, got " + std::to_string(*value));
  }
  return static_cast<std::uint32_t>(*value);
}

Result<double> number_argument(const CommandCall& call, std::string_view key) {
  const Json* value = argument(call, key);
  if (value == nullptr || value->is_null()) {
    return call.invalid_args(key, "command " + std::string(call.name()) + " missing required key " + std::string(key));
  }
  // Whole numbers pass too, so 3 is read as 3.0; a string such as "3" is refused.
  if (!value->is_number() || !std::isfinite(value->get<double>())) return call.invalid_args(key, "expected a number");
  return value->get<double>();
}

Result<bool> flag_argument(const CommandCall& call, std::string_view key) {
  const Json* value = argument(call, key);
  if (value == nullptr || value->is_null()) {
    return call.invalid_args(key, "command " + std::string(call.name()) + " missing required key " + std::string(key));
  }
  // No conversion is made: 0, 1 and "true" are refused.
  if (!value->is_boolean()) return call.invalid_args(key, "expected a boolean");
  return value->get<bool>();
}

// Without a label the command applies to the window it came from.
Result<std::string> window_label(const CommandCall& call) {
  auto label = call.optional_text("label");
  if (!label) return label.error();
  return label->value_or(call.caller().window_label);
}

}  // namespace leafmark::shell
