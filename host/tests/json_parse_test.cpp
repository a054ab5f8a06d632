/*
 * Checks that leafmark::parse_json and the JSON library agree on thousands of random texts. Writer
 * builds a mostly readable document, both parsers read it, and the results must be equal trees or
 * equal messages. The text then takes one random edit and is read again, so later rounds drift
 * further from valid JSON. One generator per seed feeds both writing and editing, so a failure is
 * replayed from its seed and round.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using leafmark::Json;
using leafmark::kJsonTooDeepText;
using leafmark::kMaxJsonDepth;
using leafmark::Result;

// The plain reading the host's parse must match: the JSON library with the depth limit.
Result<Json> reference_parse(const std::string& text) {
  // Unrelated to the library's exceptions, so the depth limit can leave the parser through the
  // callback and get its own message.
  struct TooDeep {};
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json& /*parsed*/) {
      const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
      // The library gives the depth outside the opening container, 0 for the outermost. With a
      // limit of 3, containers at depths 0, 1 and 2 would open and a fourth, at depth 3, would
      // throw.
      if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return leafmark::make_error(std::string(kJsonTooDeepText));
  } catch (const Json::exception& error) {
    return leafmark::make_error(error.what());
  }
}

// Equal as trees, stricter than the library's ==: the same kinds (1 unsigned is not 1 signed nor 1.0), the same
// key order, doubles bit for bit (so -0.0 is not 0.0).
bool same_tree(const Json& a, const Json& b) {
  // Equal sizes let the loops below advance both trees by the length of a alone.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  switch (a.type()) {
    case Json::value_t::object:
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x.key() != y.key() || !same_tree(x.value(), y.value())) return false;
      }
      return true;
    case Json::value_t::array:
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_tree(a[i], b[i])) return false;
      }
      return true;
    case Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      // The kinds are equal by now, so the library's == cannot convert one kind of number to match
      // another.
      return a == b;
  }
}

class Writer {
 public:
  explicit Writer(std::mt19937& random) : random_(random) {}

  std::string document() {
    std::string out;
    space(out);
    // Now and then a chain of containers around the depth limit, on either side of it.
    if (pick(6) == 0) {
      // pick(5) gives 0 to 4, so the chain runs from two levels short of the limit to two past it.
      deep(out, kMaxJsonDepth - 2 + pick(5));
    } else {
      value(out, 0);
    }
    space(out);
    return out;
  }

 private:
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  template <class T>
  const T& one_of(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
  }

  void space(std::string& out) {
    // The four spaces JSON allows; now and then a vertical tab or a no-break space, which are refused.
    static const std::vector<std::string> spaces = {"", "", "", " ", "\n", "\t", "\r\n  ", "\v", "\xc2\xa0"};
    // One draw in 40 chooses among all nine entries, the others among the first seven, so a
    // refused space comes about once in 180 draws (1/40 times 2/9). A new allowed space belongs
    // before the refused two, with the 7 raised.
    out += spaces[static_cast<std::size_t>(pick(pick(40) == 0 ? static_cast<int>(spaces.size()) : 7))];
  }

  void deep(std::string& out, int levels) {
    std::string closing;
    for (int i = 0; i < levels; ++i) {
      const bool array = pick(2) == 0;
      out += array ? "[" : "{\"k\":";
      // Closers go in at the front because the container opened last closes first: an array
      // holding an object needs }] at the end.
      closing.insert(closing.begin(), array ? ']' : '}');
    }
    value(out, levels);
    out += closing;
  }

  void value(std::string& out, int depth) {
    // Past depth 4 the two container cases drop out, which ends the recursion.
    switch (pick(depth > 4 ? 4 : 6)) {
      case 0:
        out += one_of(std::vector<std::string>{"null", "true", "false"});
        return;
      case 1:
        number(out);
        return;
      case 2:
      case 3:
        text(out);
        return;
      case 4: {
        out += '[';
        for (int i = pick(5); i > 0; --i) {
          space(out);
          value(out, depth + 1);
          space(out);
          // i counts down to 1, so the last item gets no comma and a draw of 0 leaves an empty
          // array.
          if (i > 1) out += ',';
        }
        out += ']';
        return;
      }
      default: {
        out += '{';
        for (int i = pick(5); i > 0; --i) {
          space(out);
          key(out);
          space(out);
          out += ':';
          space(out);
          value(out, depth + 1);
          if (i > 1) out += ',';
        }
        out += '}';
      }
    }
  }

  void key(std::string& out) {
    // Few distinct keys, so repeats within an object are common.
    static const std::vector<std::string> keys = {"\"a\"", "\"b\"", "\"\"", "\"\\u0061\"", "\"é\"", "\"e\\u0301\""};
    if (pick(3) == 0) {
      text(out);
    } else {
      out += one_of(keys);
    }
  }

  void number(std::string& out) {
    static const std::vector<std::string> edges = {
        "0", "-0", "-0.0", "0.0", "-0e0", "0e+1", "1E-2", "1e-400", "-1e-400", "5e-324", "2.2250738585072014e-308",
        "1.7976931348623157e308", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
        "-123456789012345678901234567890.5", "0.1000000000000000055511151231257827", "1" + std::string(400, '0'),
        "1.5e3", "-12",
        // refused: past the largest double, and not JSON numbers
        "1e400", "-1e400", "1.7976931348623159e308", "01", "1.", "-", ".5", "+1", "0x10", "1e", "1e+", "NaN",
        "Infinity", "-Infinity"};
    switch (pick(3)) {
      case 0:
        // Nineteen draws in twenty stay within the first 24 entries, those before the refused
        // list; an entry added there must raise the 24.
        out += edges[static_cast<std::size_t>(pick(pick(20) == 0 ? static_cast<int>(edges.size()) : 24))];
        return;
      case 1:
        out += std::to_string(std::uniform_int_distribution<std::int64_t>(-1000000, 1000000)(random_));
        return;
      default: {
        // The power of two runs from -1075 to 1024, which takes in subnormal values as well as
        // ones near the largest double.
        const double value = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(random_), pick(2100) - 1075);
        std::array<char, 32> digits{};
        // Seventeen significant digits are enough to bring back the same double. The longest
        // result, such as -1.2345678901234567e-308, has 24 characters and fits the 32.
        const int written = std::snprintf(digits.data(), digits.size(), "%.17g", value);
        out.append(digits.data(), static_cast<std::size_t>(written));
      }
    }
  }

  void text(std::string& out) {
    static const std::vector<std::string> pieces = {
        "Le Guin", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0000", "\\u001f", "\\u00e9",
        "\\u00E9", "\\u6751", "\\ud83d\\ude00", "\\uD83D\\uDE00", "é", "ß", "Фёдор", "村上春樹", "😀", "עברית",
        "العربية", "हिन्दी", "ไทย", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbd", "\xef\xbb\xbf",
        "-0",
        // refused: lone and reversed surrogates, bad escapes, raw control characters, bytes that are not UTF-8
        "\\ud800", "\\udc00", "\\ude00\\ud83d", "\\ud800\\u0041", "\\ud800\\n", "\\x41", "\\u12", "\\U0041", "\\", "\t",
        "\n", std::string(1, '\0'), "\x7f", "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
        "\xe6\x9d", "\xff", "\xc2"};
    // The 32 used below is the number of pieces before the refused ones and must follow any change
    // to them.
    out += '"';
    // The refused pieces (the last ones) now and then: a document with many texts is still mostly readable.
    for (int i = pick(7); i > 0; --i)
      out += pieces[static_cast<std::size_t>(pick(pick(40) == 0 ? static_cast<int>(pieces.size()) : 32))];
    if (pick(50) == 0) out += std::string(static_cast<std::size_t>(pick(300000)), 'x');
    out += '"';
  }

  std::mt19937& random_;
};

std::string mutated(std::string text, std::mt19937& random) {
  // at(0) gives the index of an existing byte, at(1) may also give the end. On an empty text at(0)
  // would wrap round to the largest size, so the cases that use it check for empty first.
  const auto at = [&](std::size_t extra) {
    return std::uniform_int_distribution<std::size_t>(0, text.size() + extra - 1)(random);
  };
  const auto byte = [&] { return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random)); };
  static const std::vector<std::string> inserts = {"\xef\xbb\xbf", ",",  "]",   "}", "[", "{", "\"", ":", "-", "0",
                                                   "\\",           " x", "\xc3"};
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
      if (!text.empty()) text[at(0)] = byte();
      return text;
    case 1:
      text.insert(at(1), 1, byte());
      return text;
    case 2:
      if (!text.empty()) text.erase(at(0), 1);
      return text;
    case 3:
      text.resize(at(1));
      return text;
    case 4:
      return inserts[std::uniform_int_distribution<std::size_t>(0, inserts.size() - 1)(random)] + text;
    default:
      return text.insert(at(1), inserts[std::uniform_int_distribution<std::size_t>(0, inserts.size() - 1)(random)]);
  }
}

TEST(JsonParse, ReadsEveryDocumentAsTheLibraryDoesAndRefusesWhatItRefusesWithTheSameText) {
  int accepted = 0;
  int refused = 0;
  // 6000 seeds at four rounds make 24000 comparisons: round 0 reads the document as written,
  // rounds 1 to 3 after one, two and three edits.
  for (unsigned seed = 1; seed <= 6000; ++seed) {
    std::mt19937 random(seed);
    Writer writer(random);
    std::string text = writer.document();
    for (int round = 0; round < 4; ++round) {
      const auto expected = reference_parse(text);
      const auto parsed = leafmark::parse_json(text);
      ASSERT_EQ(parsed.ok(), expected.ok()) << "seed " << seed << " round " << round << ": " << text.substr(0, 300);
      if (expected) {
        ASSERT_TRUE(same_tree(*parsed, *expected))
            << "seed " << seed << " round " << round << ": " << text.substr(0, 300);
        ++accepted;
      } else {
        // For a syntax error the library's message names line and column, so equal texts also mean
        // that both stopped at the same place.
        ASSERT_EQ(parsed.message(), expected.message()) << "seed " << seed << " round " << round;
        ++refused;
      }
      text = mutated(std::move(text), random);
    }
  }
  // Both sides of the comparison are well represented.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(refused, 5000);
}

}  // namespace
