/*
 * Turns an endpoint's JSON into an UpdateManifest and orders version texts. parse_manifest first
 * settles the fields common to both layouts, then takes the address and signature either from a
 * `platforms` entry or from the top level of the document. compare_semver works on parsed versions
 * and hands differing pre-release parts to compare_identifiers. Nothing is kept between calls
 * except a compiled date pattern.
 */
#include "core/updater/release_manifest.hpp"

#include "core/version.hpp"

#include <algorithm>
#include <regex>

namespace leafmark::updater {
namespace {

std::optional<std::string> optional_text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool numeric(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int order_of(bool less) { return less ? -1 : 1; }

// Orders two pre-release parts that must differ, as equality has no answer here. Numbers are
// compared by length and then as text, so "9" comes before "10" without conversion or overflow;
// this relies on numbers having no leading zeros. A number comes before a part with other
// characters.
int compare_identifiers(const std::string& x, const std::string& y) {
  if (numeric(x) && numeric(y)) return x.size() != y.size() ? order_of(x.size() < y.size()) : order_of(x < y);
  if (numeric(x) != numeric(y)) return order_of(numeric(x));
  return order_of(x < y);
}

std::string key_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out += i == 0 ? "`" : ", `";
    out += keys[i];
    out += "`";
  }
  return out + "]";
}

}  // namespace

std::optional<int> compare_semver(std::string_view left, std::string_view right) {
  const auto a = parse_semver(left);
  const auto b = parse_semver(right);
  if (!a || !b) return std::nullopt;
  for (const auto& [x, y] :
       {std::pair{a->major, b->major}, std::pair{a->minor, b->minor}, std::pair{a->patch, b->patch}}) {
    if (x != y) return order_of(x < y);
  }
  // A version without a pre-release part ranks above one with it: 1.0.0 against 1.0.0-beta gives
  // 1.
  if (a->pre.empty() || b->pre.empty()) return a->pre.empty() == b->pre.empty() ? 0 : order_of(!a->pre.empty());
  for (std::size_t i = 0; i < std::min(a->pre.size(), b->pre.size()); ++i) {
    if (a->pre[i] != b->pre[i]) return compare_identifiers(a->pre[i], b->pre[i]);
  }
  // With all shared parts equal the longer list wins: 1.0.0-alpha comes before 1.0.0-alpha.1.
  return a->pre.size() == b->pre.size() ? 0 : order_of(a->pre.size() < b->pre.size());
}

Result<UpdateManifest> parse_manifest(const Json& document, const std::vector<std::string>& keys) {
  if (!document.is_object()) return make_error("the updater response is not a JSON object");
  UpdateManifest manifest;
  auto version = optional_text_member(document, "version");
  if (!version) version = optional_text_member(document, "name");
  if (!version) return make_error("the `version` field was not set on the updater response");
  std::string text = *version;
  // One leading "v" is dropped, so "v1.2.0" is kept as "1.2.0".
  if (text.starts_with('v')) text.erase(0, 1);
  if (!parse_semver(text)) return make_error("invalid value for `version`: not a semantic version");
  manifest.version = text;
  manifest.notes = optional_text_member(document, "notes");
  // A date that is missing or not a text is left out, while a malformed text refuses the whole
  // manifest.
  if (auto date = optional_text_member(document, "pub_date")) {
    static const std::regex rfc(R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)");
    if (!std::regex_match(*date, rfc)) return make_error("invalid value for `pub_date`: not an RFC 3339 date-time");
    manifest.pub_date = *date;
  }
  if (const auto platforms = document.find("platforms"); platforms != document.end() && platforms->is_object()) {
    for (const auto& key : keys) {
      const auto entry = platforms->find(key);
      if (entry == platforms->end() || !entry->is_object()) continue;
      auto url = optional_text_member(*entry, "url");
      auto signature = optional_text_member(*entry, "signature");
      // An entry lacking either text is passed over, so a later key can still match.
      if (!url || !signature) continue;
      manifest.url = *url;
      manifest.signature = *signature;
      return manifest;
    }
    // Once a `platforms` object exists, the top-level address is not used as a fallback.
    return make_error("None of the fallback platforms " + key_list(keys) +
                      " were found in the response `platforms` object");
  }
  auto url = optional_text_member(document, "url");
  if (!url) return make_error("the `url` field was not set on the updater response");
  auto signature = optional_text_member(document, "signature");
  if (!signature) return make_error("the `signature` field was not set on the updater response");
  manifest.url = *url;
  manifest.signature = *signature;
  return manifest;
}

}  // namespace leafmark::updater
