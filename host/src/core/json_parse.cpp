// Reads JSON text into the host's tree. A large message from the page (a backup travels in pieces of
// several hundred kilobytes) took the JSON library's reader ~50 MB/s, a character at a time; simdjson reads
// it first and the tree is built from its result. Whatever simdjson refuses, and the few documents whose tree
// its result cannot tell exactly, are read by the library as before, so the library decides every refusal and
// its text.
#include "core/json.hpp"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace leafmark {
namespace {

// The library's own reading, with the depth limit: the one that decides what is refused.
Result<Json> library_parse(std::string_view text) {
  struct TooDeep {};
  try {
    return Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t event, Json& /*parsed*/) {
      const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
      if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return make_error(std::string(kJsonTooDeepText));
  } catch (const Json::exception& error) {
    return make_error(error.what());
  }
}

struct Builder {
  // An integer 0 read from "-0" is the library's signed zero, "0" its unsigned one; simdjson reads both alike.
  bool has_zero_integer = false;

  // The tree of `element`, or nothing when it lies deeper than the library reads.
  std::optional<Json> build(simdjson::dom::element element, int depth) {
    switch (element.type()) {
      case simdjson::dom::element_type::OBJECT: {
        if (depth >= kMaxJsonDepth) return std::nullopt;
        Json object = Json::object();
        for (const auto field : simdjson::dom::object(element)) {
          auto value = build(field.value, depth + 1);
          if (!value) return std::nullopt;
          // As the library does with a repeated key: the last value, at the first one's place.
          object[std::string(field.key)] = std::move(*value);
        }
        return object;
      }
      case simdjson::dom::element_type::ARRAY: {
        if (depth >= kMaxJsonDepth) return std::nullopt;
        Json array = Json::array();
        const simdjson::dom::array elements(element);
        array.get_ref<Json::array_t&>().reserve(elements.size());
        for (const auto entry : elements) {
          auto value = build(entry, depth + 1);
          if (!value) return std::nullopt;
          array.push_back(std::move(*value));
        }
        return array;
      }
      case simdjson::dom::element_type::STRING:
        return Json(std::string(std::string_view(element)));
      case simdjson::dom::element_type::INT64: {
        const auto value = std::int64_t(element);
        if (value < 0) return Json(value);
        has_zero_integer = has_zero_integer || value == 0;
        return Json(static_cast<std::uint64_t>(value));
      }
      case simdjson::dom::element_type::UINT64:
        return Json(std::uint64_t(element));
      case simdjson::dom::element_type::DOUBLE:
        return Json(double(element));
      case simdjson::dom::element_type::BOOL:
        return Json(bool(element));
      case simdjson::dom::element_type::NULL_VALUE:
        return Json(nullptr);
    }
    return std::nullopt;
  }
};

bool is_digit_or_fraction(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E'; }

// Whether `text` may hold the number -0 outside a string: "-0" after the document's start, a space or a
// mark that can precede a value, and not continued as a longer number. Texts like dates never match.
bool may_hold_negative_zero(std::string_view text) {
  for (auto at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    const bool starts_value = before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '[' ||
                              before == ',' || before == ':';
    if (starts_value && (at + 2 == text.size() || !is_digit_or_fraction(text[at + 2]))) return true;
  }
  return false;
}

// The reader's room (its copy of the text with simdjson's padding, its index and its texts), kept from one
// document to the next as the answers' room is (see answer_buffers): every large block is a fresh mapping, and
// the page faults of filling fresh ones cost a large message more than reading it. Shared by the threads
// that read; one that finds it busy reads with room of its own.
struct KeptRoom {
  std::mutex mutex;
  simdjson::dom::parser parser;
  std::string padded;
};

KeptRoom& kept_room() {
  static KeptRoom room;
  return room;
}

Result<Json> read(std::string_view text, simdjson::dom::parser& parser, std::string& padded) {
  padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(padded.data(), text.data(), text.size());
  simdjson::dom::element root;
  if (parser.parse(padded.data(), text.size(), false).get(root) != simdjson::SUCCESS) return library_parse(text);
  Builder builder;
  auto tree = builder.build(root, 0);
  if (!tree || (builder.has_zero_integer && may_hold_negative_zero(text))) return library_parse(text);
  return std::move(*tree);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  auto& room = kept_room();
  const std::unique_lock lock(room.mutex, std::try_to_lock);
  if (lock.owns_lock()) return read(text, room.parser, room.padded);
  simdjson::dom::parser parser;
  std::string padded;
  return read(text, parser, padded);
}

void release_json_reading_room() {
  auto& room = kept_room();
  simdjson::dom::parser going_parser;
  std::string going_padded;
  const std::lock_guard lock(room.mutex);
  std::swap(going_parser, room.parser);
  going_padded.swap(room.padded);
}

}  // namespace leafmark
