// The rows of a select written straight from SQLite's columns as JSON text: the same text as the list of
// row objects written out, without building those objects first (a page of the library's rows is
// megabytes of text, and its tree of values cost more to build and free than the text to write). A column
// that a JSON function gave is written as the JSON it holds, where the row objects hold it as a text.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace leafmark::sql {

class RowText {
 public:
  RowText();

  /// Appends the row `statement` stands on.
  void add_row(sqlite3_stmt* statement);
  /// The list of every row added.
  [[nodiscard]] std::string finish() &&;

 private:
  // One key of a row object: its text (with the comma before it) and the column whose value it takes.
  struct Member {
    std::string key;
    int column;
  };
  void lay_out(sqlite3_stmt* statement);

  std::string out_;
  bool any_row_ = false;
  bool in_kept_buffer_ = false;
  sqlite3_stmt* laid_out_ = nullptr;
  std::vector<Member> members_;
};

}  // namespace leafmark::sql
