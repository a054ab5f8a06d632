// The host's one JSON type: objects keep their key order, so rows come back in column order.
#pragma once

#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace leafmark {

using Json = nlohmann::ordered_json;

/// Serialises without throwing on text that is not valid UTF-8 (such bytes become U+FFFD).
std::string to_json_text(const Json& value);

/// Appends what to_json_text writes for `text`, a number or a double, so a large answer can be written out
/// piece by piece without a tree of values first.
void append_json_text(std::string& out, std::string_view text);
/// Appends `json`, already JSON text, as it stands but with each character past ASCII as its \u escape (in
/// JSON such a character stands only inside a string); false, with nothing appended, when it is not UTF-8.
bool append_json_as_ascii(std::string& out, std::string_view json);
void append_json_number(std::string& out, std::int64_t value);
void append_json_number(std::string& out, double value);

/// The deepest nesting of arrays and objects the host reads. Copying and writing out a value recurse once per
/// level, so a deeper document from outside could exhaust the stack; no message of the page comes near it.
inline constexpr int kMaxJsonDepth = 128;
inline constexpr std::string_view kJsonTooDeepText = "nested deeper than 128 levels";

/// Parses JSON text as the JSON library does, refusing a document nested deeper than kMaxJsonDepth. The error is
/// kJsonTooDeepText for such a document, else the library's description of the fault.
Result<Json> parse_json(std::string_view text);
/// Lets the room kept for reading from one document to the next go.
void release_json_reading_room();

inline bool is_too_deep(const Error& error) { return error.message == kJsonTooDeepText; }

}  // namespace leafmark
