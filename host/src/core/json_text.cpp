// Writes the host's JSON values as text: the same text as the JSON library's compact dump in ASCII (every
// other character as a \u escape, bytes that are not UTF-8 replaced by U+FFFD), with each text copied a
// run of plain bytes at a time instead of byte by byte: a large answer (the library's rows) took longer
// to write out than to read. ASCII keeps the web view's copies of an answer at one byte a character.
#include "core/json.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace leafmark {
namespace {

Json::string_t library_dump(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_unit(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex.at((unit >> static_cast<unsigned>(shift)) & 0x0FU);
}

// The code point of a well-formed sequence as \u escapes: a surrogate pair past U+FFFF.
void append_code_point(std::string& out, std::string_view sequence) {
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[at]));
  };
  std::uint32_t code = byte(0) & (sequence.size() == 2 ? 0x1FU : sequence.size() == 3 ? 0x0FU : 0x07U);
  for (std::size_t at = 1; at < sequence.size(); ++at) code = (code << 6U) | (byte(at) & 0x3FU);
  if (code <= 0xFFFF) {
    append_unit(out, code);
    return;
  }
  code -= 0x10000;
  append_unit(out, 0xD800 + (code >> 10U));
  append_unit(out, 0xDC00 + (code & 0x3FFU));
}

// The length of the well-formed UTF-8 sequence whose lead byte (0x80 or above) is text[at], or 0 when the
// bytes there are not one (an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t offset = 2; offset < length; ++offset) {
    if (byte(offset) < 0x80 || byte(offset) > 0xBF) return 0;
  }
  return length;
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      append_unit(out, c);
  }
}

// Appends the quoted text; false when it is not UTF-8, as the library's replacements then decide the text.
bool append_text(std::string& out, std::string_view text) {
  out += '"';
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, at);
      if (length == 0) return false;
      out.append(text.substr(copied, at - copied));
      append_code_point(out, text.substr(at, length));
      copied = at += length;
      continue;
    }
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++at;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    append_escape(out, c);
    copied = ++at;
  }
  out.append(text.substr(copied));
  out += '"';
  return true;
}

bool append_ascii(std::string& out, std::string_view json) {
  const std::size_t start = out.size();
  std::size_t copied = 0;
  for (std::size_t at = 0; at < json.size();) {
    if (static_cast<unsigned char>(json[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(json, at);
    if (length == 0) {
      out.resize(start);
      return false;
    }
    out.append(json.substr(copied, at - copied));
    append_code_point(out, json.substr(at, length));
    copied = at += length;
  }
  out.append(json.substr(copied));
  return true;
}

bool append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto member = value.begin(); member != value.end(); ++member) {
        if (!first) out += ',';
        first = false;
        if (!append_text(out, member.key())) return false;
        out += ':';
        if (!append_value(out, member.value())) return false;
      }
      out += '}';
      return true;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (!append_value(out, element)) return false;
      }
      out += ']';
      return true;
    }
    case Json::value_t::string:
      return append_text(out, value.get_ref<const Json::string_t&>());
    default:
      // Numbers, true, false and null: the library's own forms (shortest round-trip doubles, null for NaN).
      out += library_dump(value);
      return true;
  }
}

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  if (append_value(out, value)) return out;
  return library_dump(value);
}

void append_json_text(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  if (append_text(out, text)) return;
  // The library writes each text on its own, so this text's replacements are what a whole dump would hold.
  out.resize(start);
  out += library_dump(Json(std::string(text)));
}

bool append_json_as_ascii(std::string& out, std::string_view json) { return append_ascii(out, json); }

void append_json_number(std::string& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), written.ptr);
}

void append_json_number(std::string& out, double value) { out += library_dump(Json(value)); }

}  // namespace leafmark
