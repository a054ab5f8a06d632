#include "core/answer_buffers.hpp"
#include "core/freed_memory.hpp"
#include "core/json.hpp"
#include "core/sql/connection.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using leafmark::Json;
using leafmark::sql::Connection;
using leafmark::test::random_text;

constexpr int kColumns = 5;

// Stores a random value of any storage class in column `index` of `statement`.
void bind_random(sqlite3_stmt* statement, int index, std::mt19937& random) {
  static const std::vector<std::int64_t> wholes = {
      0, -1, 1, 9007199254740993, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  static const std::vector<double> reals = {
      0.1,   -0.0, 1e300,  2.5,  1.0 / 3.0,           std::numeric_limits<double>::infinity(),
      -1e21, 1e-7, 5e-324, 1e21, 123456789012345678.0};
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
      sqlite3_bind_null(statement, index);
      return;
    case 1: {
      const bool edge = std::uniform_int_distribution<int>(0, 2)(random) == 0;
      sqlite3_bind_int64(
          statement, index,
          edge ? wholes[std::uniform_int_distribution<std::size_t>(0, wholes.size() - 1)(random)]
               : std::uniform_int_distribution<std::int64_t>(std::numeric_limits<std::int64_t>::min(),
                                                             std::numeric_limits<std::int64_t>::max())(random));
      return;
    }
    case 2:
      sqlite3_bind_double(statement, index,
                          reals[std::uniform_int_distribution<std::size_t>(0, reals.size() - 1)(random)]);
      return;
    case 3: {
      // A blob, often empty (no bytes at all is still a blob, not null).
      std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 6)(random));
      for (auto& byte : bytes) byte = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
      if (bytes.empty()) {
        sqlite3_bind_zeroblob(statement, index, 0);
      } else {
        sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      return;
    }
    default: {
      const std::string text = random_text(random);
      sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

// A statement naming random columns under random names, some named alike (the row object keeps one of them).
std::string random_select(std::mt19937& random) {
  std::vector<std::string> names;
  std::string sql = "SELECT ";
  const int count = std::uniform_int_distribution<int>(1, 6)(random);
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (!names.empty() && std::uniform_int_distribution<int>(0, 3)(random) == 0) {
      name = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
    } else {
      for (const char c : random_text(random)) {
        if (c == '"') name += '"';
        if (c != '\0') name += c;
      }
    }
    names.push_back(name);
    if (i > 0) sql += ", ";
    sql += "c" + std::to_string(std::uniform_int_distribution<int>(0, kColumns - 1)(random)) + " AS \"" + name + "\"";
  }
  return sql + " FROM t";
}

// The rows written straight from the columns are the text of the row objects written out, for values of
// every storage class, texts of every kind (NULs, control characters, bytes that are no UTF-8), names
// given twice, several statements in one text, and answers large enough to go on in a kept buffer.
TEST(RowText, IsTheTextOfTheRowObjects) {
  // Kept room that held another answer before.
  leafmark::answer_buffers::give_back(std::string(leafmark::kLargeMessageBytes, 'x'));
  const leafmark::test::TempDir dir;
  auto connection = Connection::open(dir.path() / "rows.db");
  ASSERT_TRUE(connection) << connection.message();
  sqlite3* db = (*connection)->raw();
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (c0, c1, c2, c3, c4)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
  const leafmark::sql::StatementHandle inserting(insert);
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 random(seed);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN; DELETE FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    const int rows = seed % 40 == 0 ? 3000 : std::uniform_int_distribution<int>(0, 5)(random);
    for (int row = 0; row < rows; ++row) {
      for (int column = 1; column <= kColumns; ++column) bind_random(insert, column, random);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string sql = std::uniform_int_distribution<int>(0, 4)(random) == 0 ? "SELECT * FROM t" : random_select(random);
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) sql += "; " + random_select(random);
    const auto objects = (*connection)->select(sql, Json::array());
    ASSERT_TRUE(objects) << objects.message();
    const auto text = (*connection)->select_text(sql, Json::array());
    ASSERT_TRUE(text) << text.message();
    ASSERT_EQ(*text, leafmark::to_json_text(*objects)) << "seed " << seed << ": " << sql;
  }
}

TEST(RowText, FailsAsTheRowObjectsDo) {
  const leafmark::test::TempDir dir;
  auto connection = Connection::open(dir.path() / "rows.db");
  ASSERT_TRUE(connection) << connection.message();
  const auto text = (*connection)->select_text("SELECT 1; SELECT * FROM missing", Json::array());
  ASSERT_FALSE(text);
  EXPECT_EQ(text.message(), (*connection)->select("SELECT 1; SELECT * FROM missing", Json::array()).message());
}

}  // namespace

namespace {

// What a JSON function gives goes into the answer as that JSON, past ASCII as \u escapes; a JSON text whose
// bytes are no UTF-8 stays a text, as every plain text column does.
TEST(RowText, WritesWhatAJsonFunctionGivesAsThatJson) {
  const leafmark::test::TempDir dir;
  auto connection = Connection::open(dir.path() / "rows.db");
  ASSERT_TRUE(connection) << connection.message();
  struct Case {
    std::string stored;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {R"({ "id": "a", "n": [1, 2.50, -0, 1e400], "t": "\"q\"\n", "o": {} })",
       R"([{"plain":"{ \"id\": \"a\", \"n\": [1, 2.50, -0, 1e400], \"t\": \"\\\"q\\\"\\n\", \"o\": {} }",)"
       R"("json":{"id":"a","n":[1,2.50,-0,1e400],"t":"\"q\"\n","o":{}}}])"},
      {"\"caf\xC3\xA9 \xF0\x9F\x93\x9A\"",
       R"([{"plain":"\"caf\u00e9 \ud83d\udcda\"","json":"caf\u00e9 \ud83d\udcda"}])"},
      {"[\"\xFF\"]", R"([{"plain":"[\"\ufffd\"]","json":"[\"\ufffd\"]"}])"},
      {R"({"a":1,"a":2})", R"([{"plain":"{\"a\":1,\"a\":2}","json":{"a":1,"a":2}}])"},
  };
  for (const auto& [stored, answer] : cases) {
    const auto text = (*connection)->select_text("SELECT $1 AS plain, json($1) AS json", Json::array({stored}));
    ASSERT_TRUE(text) << text.message();
    EXPECT_EQ(*text, answer) << stored;
  }
}

}  // namespace
