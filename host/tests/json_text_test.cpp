/*
 * Holds the host's own JSON writer to the output of the library's dump. Random values of each kind
 * go through to_json_text and library_dump, which must give the same bytes. The append functions
 * are then compared with to_json_text, so they are tied to the library through it. A few fixed
 * values at the end pin down escapes and empty containers.
 */
#include "core/json.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using leafmark::Json;
using leafmark::test::random_text;

std::string library_dump(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

Json random_value(std::mt19937& random, int depth) {
  // Kinds 7 and 8 are the containers. Leaving them out past depth 3 ends the recursion, with at
  // most four containers inside each other.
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
      // JSON has no form for NaN or infinity, and the library writes both as null; -0.0 keeps its
      // sign.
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
      // A key drawn twice replaces its earlier value, so the object can end up with fewer members
      // than the loop has turns.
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

// Each piece appended after text already written is what the whole value's text would be.
TEST(JsonText, AppendsTextsAndNumbersAsTheirValuesAreWritten) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    std::mt19937 random(seed);
    const std::string text = random_text(random);
    const auto whole = std::uniform_int_distribution<std::int64_t>(std::numeric_limits<std::int64_t>::min(),
                                                                   std::numeric_limits<std::int64_t>::max())(random);
    std::string out = "[";
    leafmark::append_json_text(out, text);
    leafmark::append_json_number(out, whole);
    ASSERT_EQ(out, "[" + leafmark::to_json_text(Json(text)) + leafmark::to_json_text(Json(whole))) << "seed " << seed;
  }
  for (const double real : {0.1, -0.0, 1e300, 1.0 / 3.0, 5e-324, 1e21, 1e-7, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
    std::string out = "[";
    leafmark::append_json_number(out, real);
    EXPECT_EQ(out, "[" + leafmark::to_json_text(Json(real))) << real;
  }
  // The smallest 64-bit integer has no positive counterpart, so a writer that simply negated it
  // before taking digits would overflow.
  for (const std::int64_t whole : {std::int64_t{0}, std::numeric_limits<std::int64_t>::min()}) {
    std::string out;
    leafmark::append_json_number(out, whole);
    EXPECT_EQ(out, leafmark::to_json_text(Json(whole)));
  }
}

TEST(JsonText, WritesRowsOfStoredRecordsAsTheLibraryWould) {
  Json rows = Json::array();
  rows.push_back({{"data", "{\"id\":\"b1\",\"title\":\"Дюна \\\"1\\\"\",\"tags\":[]}"}, {"updated_at", "2024-01-01"}});
  rows.push_back({{"data", std::string("line\nbreak\x01\xff")}, {"n", 3}});
  EXPECT_EQ(leafmark::to_json_text(rows), library_dump(rows));
  // The last character lies past 16 bits and takes two escapes: 0x1F600 less 0x10000 is 0xF600,
  // whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
  EXPECT_EQ(leafmark::to_json_text(Json("é村😀")), "\"\\u00e9\\u6751\\ud83d\\ude00\"");
  EXPECT_EQ(leafmark::to_json_text(Json::array()), "[]");
  EXPECT_EQ(leafmark::to_json_text(Json::object()), "{}");
}

}  // namespace
