#include "core/sql/checked_json.hpp"

#include <simdjson.h>

#include <cstddef>
#include <string>

namespace leafmark::sql {
namespace {

// Past this size a text is checked with room of its own, so no thread keeps the room of a rare large row.
constexpr std::size_t kKeptRoomBytes = std::size_t{64} << 10;

void checked_json(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  sqlite3_value* value = values[0];
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return;
    case SQLITE_TEXT: {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SQLite hands text as unsigned char
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const std::string_view json(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      if (!is_one_json_value(json)) {
        sqlite3_result_error(context, kMalformedJsonText.data(), static_cast<int>(kMalformedJsonText.size()));
        return;
      }
      sqlite3_result_value(context, value);
      sqlite3_result_subtype(context, kJsonSubtype);
      return;
    }
    case SQLITE_BLOB:
      sqlite3_result_error(context, kMalformedJsonText.data(), static_cast<int>(kMalformedJsonText.size()));
      return;
    default:
      // A number is JSON as it stands.
      sqlite3_result_value(context, value);
  }
}

}  // namespace

bool is_one_json_value(std::string_view text) {
  simdjson::dom::element root;
  if (text.size() > kKeptRoomBytes) {
    simdjson::dom::parser own;
    return own.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
  }
  // Each of the host's threads checks its rows in room it keeps from one row to the next.
  thread_local simdjson::dom::parser parser;
  return parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
}

int add_checked_json(sqlite3* db) {
  return sqlite3_create_function_v2(db, "checked_json", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, checked_json, nullptr, nullptr, nullptr);
}

}  // namespace leafmark::sql
