#include "core/json.hpp"
#include "core/sql/connection.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using leafmark::Json;
using leafmark::sql::Connection;

// A stored text goes into the answer as the JSON it holds only when it is exactly one JSON value; any other
// text, however it is made to look like the answer's own structure, fails the statement and changes no answer.
TEST(CheckedJson, SplicesOnlyOneJsonValue) {
  const leafmark::test::TempDir dir;
  auto connection = Connection::open(dir.path() / "rows.db");
  ASSERT_TRUE(connection) << connection.message();
  struct Case {
    std::string stored;
    std::string answer;  // empty: the statement fails
  };
  const std::vector<Case> cases = {
      {R"({ "id": "a", "n": [1, 2.50, -0], "t": "\"q\"\n", "o": {} })",
       R"([{"book":[{ "id": "a", "n": [1, 2.50, -0], "t": "\"q\"\n", "o": {} }]}])"},
      {"\"caf\xC3\xA9 \xF0\x9F\x93\x9A\"", R"([{"book":["caf\u00e9 \ud83d\udcda"]}])"},
      {R"({"a":1,"a":2})", R"([{"book":[{"a":1,"a":2}]}])"},
      {" 7 ", R"([{"book":[ 7 ]}])"},
      {R"({}],[{"id":"x"})", ""},
      {R"({"id":"a"}{"id":"b"})", ""},
      {R"({"id":"a"}])", ""},
      {R"(["x"],"y")", ""},
      {R"({"id":"a",)", ""},
      {R"([1,])", ""},
      {"[\"\xFF\"]", ""},
      {"[\"\xED\xA0\x80\"]", ""},
      {"{\"a\":\"\x01\"}", ""},
      {std::string("{\"a\":\"b\0\"}", 10), ""},
      {"", ""},
      {"  ", ""},
      {"NaN", ""},
      {"{'id':'a'}", ""},
  };
  for (const auto& [stored, answer] : cases) {
    const auto text = (*connection)->select_text("SELECT json_array(checked_json($1)) AS book", Json::array({stored}));
    if (answer.empty()) {
      ASSERT_FALSE(text) << stored << " gave " << *text;
      EXPECT_EQ(text.message(), "error returned from database: (code: 1) malformed JSON") << stored;
    } else {
      ASSERT_TRUE(text) << stored << ": " << text.message();
      EXPECT_EQ(*text, answer) << stored;
    }
  }
}

// A value that is no text: null stays null, a number is JSON as it stands, a blob is refused.
TEST(CheckedJson, TakesValuesThatAreNoText) {
  const leafmark::test::TempDir dir;
  auto connection = Connection::open(dir.path() / "rows.db");
  ASSERT_TRUE(connection) << connection.message();
  const auto values =
      (*connection)
          ->select_text("SELECT checked_json(NULL) AS a, checked_json(2) AS b, checked_json(2.5) AS c", Json::array());
  ASSERT_TRUE(values) << values.message();
  EXPECT_EQ(*values, R"([{"a":null,"b":2,"c":2.5}])");
  EXPECT_FALSE((*connection)->select_text("SELECT checked_json(x'7b7d') AS a", Json::array()));
}

}  // namespace
