// The host's one JSON type: objects keep their key order, so rows come back in column order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace leafmark {

using Json = nlohmann::ordered_json;

/// Serialises without throwing on text that is not valid UTF-8 (such bytes become U+FFFD).
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace leafmark
