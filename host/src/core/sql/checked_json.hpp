// The SQL function checked_json(text): the text as it stands, marked as JSON (the subtype SQLite's own JSON
// functions give), once it is checked to be exactly one JSON value. json() checks the same but parses the text
// into its tree and writes it out again, which cost the library's paged read more than reading its rows.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace leafmark::sql {

/// The subtype of a text that is JSON, as SQLite's JSON functions give it.
inline constexpr unsigned kJsonSubtype = 'J';
/// What checked_json fails with on a text that is not one JSON value, as json() does.
inline constexpr std::string_view kMalformedJsonText = "malformed JSON";

/// Whether `text` is exactly one JSON value, with nothing but white space around it, in UTF-8.
[[nodiscard]] bool is_one_json_value(std::string_view text);

/// Adds checked_json to the connection; SQLite's result code.
int add_checked_json(sqlite3* db);

}  // namespace leafmark::sql
