#include "core/sql/row_text.hpp"

#include "core/answer_buffers.hpp"
#include "core/json.hpp"
#include "core/sql/checked_json.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace leafmark::sql {
namespace {

// Past this much text the rows go on in a kept buffer: a small answer takes none of them.
constexpr std::size_t kKeptBufferFromBytes = std::size_t{64} << 10;

void append_column(std::string& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      append_json_number(out, static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
      return;
    case SQLITE_FLOAT:
      append_json_number(out, sqlite3_column_double(statement, column));
      return;
    case SQLITE_TEXT: {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SQLite hands text as unsigned char
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const std::string_view value(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      // What a JSON function gives (checked JSON) is written as that JSON, so the page reads it in the
      // answer's one parse instead of parsing the answer and then each row's text again; bytes that are no
      // UTF-8 keep it a text.
      const bool json = sqlite3_value_subtype(sqlite3_column_value(statement, column)) == kJsonSubtype;
      if (!json || !append_json_as_ascii(out, value)) append_json_text(out, value);
      return;
    }
    case SQLITE_BLOB: {
      // A blob is the list of its bytes.
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      out += '[';
      for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) out += ',';
        append_json_number(out, std::int64_t{bytes[i]});
      }
      out += ']';
      return;
    }
    default:
      out += "null";
  }
}

}  // namespace

RowText::RowText() : out_("[") {}

// A row object holds each name once, where it first stands, with the value of the last column so named.
void RowText::lay_out(sqlite3_stmt* statement) {
  members_.clear();
  std::vector<std::string> names;
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    const std::string_view text = name != nullptr ? name : "";
    bool seen = false;
    for (std::size_t at = 0; at < names.size(); ++at) {
      if (names[at] != text) continue;
      members_[at].column = i;
      seen = true;
    }
    if (seen) continue;
    std::string key = members_.empty() ? "" : ",";
    append_json_text(key, text);
    key += ':';
    names.emplace_back(text);
    members_.push_back({std::move(key), i});
  }
  laid_out_ = statement;
}

void RowText::add_row(sqlite3_stmt* statement) {
  if (statement != laid_out_) lay_out(statement);
  if (any_row_) out_ += ',';
  any_row_ = true;
  out_ += '{';
  for (const auto& member : members_) {
    out_ += member.key;
    append_column(out_, statement, member.column);
  }
  out_ += '}';
  if (!in_kept_buffer_ && out_.size() >= kKeptBufferFromBytes) {
    std::string kept = answer_buffers::take();
    kept += out_;
    out_.swap(kept);
    in_kept_buffer_ = true;
  }
}

std::string RowText::finish() && {
  out_ += ']';
  return std::move(out_);
}

}  // namespace leafmark::sql
