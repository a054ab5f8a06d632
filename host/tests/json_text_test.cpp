#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using leafmark::Json;

std::string library_dump(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// Texts of every kind the writer treats apart: plain runs, quotes, backslashes, control bytes, DEL, UTF-8 of
// every length at the edges of what is well-formed, and bytes that are no UTF-8 at all.
std::string random_text(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "Le Guin", " ", "\"", "\\", "\n", "\t", "\b", "\f", "\r", std::string(1, '\0'), "\x01", "\x1f", "\x7f", "/", "é",
      "ß", "Фёдор", "村上春樹", "😀", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbd",
      // not UTF-8: a lone continuation, overlong forms, a surrogate, past U+10FFFF, cut short, bytes never used
      "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x9d", "\xf0\x9f\x98", "\xff",
      "\xc2"};
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, 6)(random);
  // Mostly well-formed, as the database's texts are, so the fast path is what gets compared.
  const bool any_bytes = std::uniform_int_distribution<int>(0, 9)(random) == 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t limit = any_bytes ? pieces.size() : pieces.size() - 10;
    text += pieces[std::uniform_int_distribution<std::size_t>(0, limit - 1)(random)];
  }
  return text;
}

Json random_value(std::mt19937& random, int depth) {
  const int kind = std::uniform_int_distribution<int>(0, depth > 3 ? 6 : 8)(random);
  switch (kind) {
    case 0:
      return nullptr;
    case 1:
      return std::uniform_int_distribution<int>(0, 1)(random) == 1;
    case 2:
      return std::uniform_int_distribution<std::int64_t>(std::numeric_limits<std::int64_t>::min(),
                                                         std::numeric_limits<std::int64_t>::max())(random);
    case 3:
      return std::uniform_int_distribution<std::uint64_t>()(random);
    case 4: {
      static const std::vector<double> doubles = {0.1,
                                                  -0.0,
                                                  1e300,
                                                  2.5,
                                                  1.0 / 3.0,
                                                  std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::infinity(),
                                                  5e-324};
      return doubles[std::uniform_int_distribution<std::size_t>(0, doubles.size() - 1)(random)];
    }
    case 5:
    case 6:
      return random_text(random);
    case 7: {
      Json list = Json::array();
      for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
        list.push_back(random_value(random, depth + 1));
      return list;
    }
    default: {
      Json object = Json::object();
      for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
        object[random_text(random)] = random_value(random, depth + 1);
      return object;
    }
  }
}

TEST(JsonText, IsTheLibrarysOwnAsciiDumpOfAnyValueWithTextsNotUtf8ReplacedAlike) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    std::mt19937 random(seed);
    const Json value = random_value(random, 0);
    ASSERT_EQ(leafmark::to_json_text(value), library_dump(value)) << "seed " << seed;
  }
}

TEST(JsonText, WritesRowsOfStoredRecordsAsTheLibraryWould) {
  Json rows = Json::array();
  rows.push_back({{"data", "{\"id\":\"b1\",\"title\":\"Дюна \\\"1\\\"\",\"tags\":[]}"}, {"updated_at", "2024-01-01"}});
  rows.push_back({{"data", std::string("line\nbreak\x01\xff")}, {"n", 3}});
  EXPECT_EQ(leafmark::to_json_text(rows), library_dump(rows));
  EXPECT_EQ(leafmark::to_json_text(Json("é村😀")), "\"\\u00e9\\u6751\\ud83d\\ude00\"");
  EXPECT_EQ(leafmark::to_json_text(Json::array()), "[]");
  EXPECT_EQ(leafmark::to_json_text(Json::object()), "{}");
}

}  // namespace
