// Build step: reads the application manifest, the permission manifests and the main window's capability from
// config/ and writes the C++ source of build_generated_context with the resolved permission table compiled in.
//
//   leafmark_context_generator --config DIR --out FILE --pubkey-file FILE [--set NAME=VALUE]...
//
// Any problem in the configuration (a missing or unknown window field, a permission reference that names
// nothing, a malformed public key) fails the build with a message, so the running program never sees one.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Throws up to the catch in main, which prints the message and returns 1. Being [[noreturn]], it
// lets read_json and field_value end on a call to it without returning a value.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Opens in binary mode so the bytes arrive unchanged on every platform; read_public_key encodes
// them exactly as they stand and counts the line feeds.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A syntax error is rethrown with the path in front, because the parser's own message does not say
// which file it was reading. A file that cannot be opened already carries its path from read_text.
Json read_json(const fs::path& path) {
  try {
    return Json::parse(read_text(path));
  } catch (const Json::parse_error& error) {
    fail(path.string() + ": " + error.what());
  }
}

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes into the alphabet. "Man" is
// 0x4D616E, which gives 19, 22, 5, 46 and so "TWFu".
std::string base64(const std::string& bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, since the unsigned subtraction would wrap
  // around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two left-over bytes are padded with zero bits and the output is filled to four
  // characters: "M" becomes "TQ==" and "Ma" becomes "TWE=". Empty input skips both steps and gives
  // an empty text.
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A C++ string literal for any bytes.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Plain char may be signed, so without the cast a byte from 0x80 up could be negative and the
    // range test and shifts below would go wrong.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += ch;
    } else {
      // Three octal digits, so a following digit can never extend the escape.
      out += '\\';
      // A line feed (0x0A) becomes \012 and the two UTF-8 bytes of "é" become \303\251. A question
      // mark takes this path too, as \077, so that no two of them can begin a trigraph.
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  return out + "\"";
}

// Writes a double as C++ source. Seventeen significant digits are enough to read the same double
// back, so 0.1 comes out as 0.10000000000000001.
std::string number(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  std::string text = out.str();
  // Keeps the text a floating-point literal: 800 would print as an integer and becomes 800.0,
  // while 1e+20 already has its exponent and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Replaces every "@NAME@" in every string of the manifest by its build setting.
void substitute(Json& value, const std::map<std::string, std::string>& settings) {
  // Only string values are rewritten. Object keys, numbers, flags and nulls stay as they are.
  if (value.is_string()) {
    auto text = value.get<std::string>();
    for (const auto& [name, replacement] : settings) {
      const std::string marker = "@" + name + "@";
      // The search goes on behind the inserted text, so a replacement that contains its own marker
      // cannot loop forever. Settings are applied in name order, so a marker brought in by one
      // replacement is still filled if its name sorts later.
      for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + replacement.size())) {
        text.replace(at, marker.size(), replacement);
      }
    }
    // Runs after all replacements, so whatever still looks like a marker has no setting. Only
    // capitals and underscores between two @ signs count; an ordinary text such as "user@host"
    // passes.
    static const std::regex kUnset("@([A-Z_]+)@");
    if (std::smatch unset; std::regex_search(text, unset, kUnset))
      fail("build setting @" + unset[1].str() + "@ has no value");
    value = text;
  } else if (value.is_structured()) {
    // Iterating an object this way visits its values, and the reference is needed for the
    // recursive call to change the manifest in place.
    for (auto& item : value) substitute(item, settings);
  }
}

// Returns a reference into the object, so the object must outlive the result. A key whose value is
// null counts as present; callers that allow null test for it themselves. The "where" text serves
// only the error message.
const Json& member(const Json& object, const std::string& key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) fail(where + ": missing \"" + key + "\"");
  return object.at(key);
}

std::string text_of(const Json& object, const std::string& key, const std::string& where) {
  const auto& value = member(object, key, where);
  if (!value.is_string()) fail(where + ": \"" + key + "\" must be a text");
  return value.get<std::string>();
}

// Gives C++ source, not the value itself: null becomes std::nullopt, and "Leaf" becomes
// std::string("Leaf"). An empty text stays a present value and does not turn into std::nullopt.
std::string optional_text(const Json& value, const std::string& where) {
  if (value.is_null()) return "std::nullopt";
  if (!value.is_string()) fail(where + " must be a text or null");
  return "std::string(" + literal(value.get<std::string>()) + ")";
}

// --- The window record -----------------------------------------------------------------------------------

enum class Kind { text, flag, size, optional_size, optional_flag, optional_text, title_bar, scroll_bar, position };

// Ties a manifest key to the WindowConfig member it fills. The kind selects both the check of the
// JSON value and the form of the generated expression.
struct WindowField {
  const char* key;
  Kind kind;
  const char* member;
};

// This table drives both directions of the check in window_code: each row must be present in each
// window, and a key without a row is refused. A new window setting therefore needs a row here, a
// member of that name in WindowConfig, and an entry in every window of the manifest, even if it is
// null.
constexpr auto kWindowFields = std::to_array<WindowField>({
    {"label", Kind::text, "label"},
    {"url", Kind::text, "url"},
    {"create", Kind::flag, "create"},
    {"title", Kind::text, "title"},
    {"width", Kind::size, "width"},
    {"height", Kind::size, "height"},
    {"minWidth", Kind::optional_size, "min_width"},
    {"minHeight", Kind::optional_size, "min_height"},
    {"maxWidth", Kind::optional_size, "max_width"},
    {"maxHeight", Kind::optional_size, "max_height"},
    {"x", Kind::optional_size, "x"},
    {"y", Kind::optional_size, "y"},
    {"preventOverflow", Kind::optional_flag, "prevent_overflow"},
    {"center", Kind::flag, "center"},
    {"resizable", Kind::flag, "resizable"},
    {"maximizable", Kind::flag, "maximizable"},
    {"minimizable", Kind::flag, "minimizable"},
    {"closable", Kind::flag, "closable"},
    {"fullscreen", Kind::flag, "fullscreen"},
    {"focus", Kind::flag, "focus"},
    {"focusable", Kind::flag, "focusable"},
    {"transparent", Kind::flag, "transparent"},
    {"maximized", Kind::flag, "maximized"},
    {"visible", Kind::flag, "visible"},
    {"decorations", Kind::flag, "decorations"},
    {"alwaysOnBottom", Kind::flag, "always_on_bottom"},
    {"alwaysOnTop", Kind::flag, "always_on_top"},
    {"visibleOnAllWorkspaces", Kind::flag, "visible_on_all_workspaces"},
    {"contentProtected", Kind::flag, "content_protected"},
    {"skipTaskbar", Kind::flag, "skip_taskbar"},
    {"windowClassname", Kind::optional_text, "window_classname"},
    {"theme", Kind::optional_text, "theme"},
    {"titleBarStyle", Kind::title_bar, "title_bar_style"},
    {"trafficLightPosition", Kind::position, "traffic_light_position"},
    {"hiddenTitle", Kind::flag, "hidden_title"},
    {"acceptFirstMouse", Kind::flag, "accept_first_mouse"},
    {"tabbingIdentifier", Kind::optional_text, "tabbing_identifier"},
    {"additionalBrowserArgs", Kind::optional_text, "additional_browser_args"},
    {"shadow", Kind::flag, "shadow"},
    {"windowEffects", Kind::optional_text, "window_effects"},
    {"incognito", Kind::flag, "incognito"},
    {"parent", Kind::optional_text, "parent"},
    {"proxyUrl", Kind::optional_text, "proxy_url"},
    {"zoomHotkeysEnabled", Kind::flag, "zoom_hotkeys_enabled"},
    {"browserExtensionsEnabled", Kind::flag, "browser_extensions_enabled"},
    {"useHttpsScheme", Kind::flag, "use_https_scheme"},
    {"devtools", Kind::optional_flag, "devtools"},
    {"backgroundColor", Kind::optional_text, "background_color"},
    {"backgroundThrottling", Kind::optional_text, "background_throttling"},
    {"javascriptDisabled", Kind::flag, "javascript_disabled"},
    {"allowLinkPreview", Kind::flag, "allow_link_preview"},
    {"disableInputAccessoryView", Kind::flag, "disable_input_accessory_view"},
    {"dataDirectory", Kind::optional_text, "data_directory"},
    {"dataStoreIdentifier", Kind::optional_text, "data_store_identifier"},
    {"scrollBarStyle", Kind::scroll_bar, "scroll_bar_style"},
    {"dragDropEnabled", Kind::flag, "drag_drop_enabled"},
    {"userAgent", Kind::optional_text, "user_agent"},
    {"activityName", Kind::optional_text, "activity_name"},
    {"createdByActivityName", Kind::optional_text, "created_by_activity_name"},
    {"requestedBySceneIdentifier", Kind::optional_text, "requested_by_scene_identifier"},
    {"generalAutofillEnabled", Kind::flag, "general_autofill_enabled"},
});

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one case per field kind
std::string field_value(const WindowField& field, const Json& value, const std::string& where) {
  // Names the field in messages, for example "window 0.minWidth" for the first window.
  const std::string at = where + "." + field.key;
  switch (field.kind) {
    case Kind::text:
      if (!value.is_string()) fail(at + " must be a text");
      return "std::string(" + literal(value.get<std::string>()) + ")";
    case Kind::flag:
      if (!value.is_boolean()) fail(at + " must be true or false");
      return value.get<bool>() ? "true" : "false";
    // Whole and fractional JSON numbers are both accepted and both written as doubles, so a width
    // of 800 becomes 800.0.
    case Kind::size:
      if (!value.is_number()) fail(at + " must be a number");
      return number(value.get<double>());
    // Also used for x and y. Only the type is checked, not the sign, so a negative position gets
    // through.
    case Kind::optional_size:
      if (value.is_null()) return "std::nullopt";
      if (!value.is_number()) fail(at + " must be a number or null");
      return number(value.get<double>());
    case Kind::optional_flag:
      if (value.is_null()) return "std::nullopt";
      if (!value.is_boolean()) fail(at + " must be true, false or null");
      return value.get<bool>() ? "true" : "false";
    case Kind::optional_text:
      return optional_text(value, at);
    case Kind::title_bar: {
      // Maps the manifest's spelling to the enumerator name in the generated code. A new style
      // needs an entry here, the enumerator, and a change to the message below.
      const std::map<std::string, std::string> names{
          {"Visible", "visible"}, {"Transparent", "transparent"}, {"Overlay", "overlay"}};
      if (!value.is_string() || !names.contains(value.get<std::string>()))
        fail(at + " must be Visible, Transparent or Overlay");
      return "leafmark::TitleBarStyle::" + names.at(value.get<std::string>());
    }
    case Kind::scroll_bar: {
      // The manifest word "default" is a C++ keyword and cannot name an enumerator, hence
      // "standard".
      const std::map<std::string, std::string> names{{"default", "standard"}, {"fluentOverlay", "fluent_overlay"}};
      if (!value.is_string() || !names.contains(value.get<std::string>()))
        fail(at + " must be default or fluentOverlay");
      return "leafmark::ScrollBarStyle::" + names.at(value.get<std::string>());
    }
    case Kind::position:
      if (value.is_null()) return "std::nullopt";
      // A missing coordinate is read as null, which is not a number, so absent and wrongly typed
      // coordinates fail in the same test.
      if (!value.is_object() || !value.value("x", Json()).is_number() || !value.value("y", Json()).is_number()) {
        fail(at + " must be null or {x, y}");
      }
      return "leafmark::LogicalPosition{" + number(value["x"].get<double>()) + ", " + number(value["y"].get<double>()) +
             "}";
  }
  // Reached only if a Kind has no case above. The switch has no default, so compilers that warn
  // about unhandled enumerators can point to the gap first.
  fail(at + ": unknown field kind");
}

// Generates one braced block per window. The braces give each block its own scope, so the local
// name "window" can be used again for the next one.
std::string window_code(const Json& window, const std::string& where) {
  if (!window.is_object()) fail(where + " must be an object");
  std::set<std::string> known;
  std::ostringstream out;
  out << "  {\n    leafmark::WindowConfig window;\n";
  for (const auto& field : kWindowFields) {
    known.insert(field.key);
    // The member lookup fails on an absent key before field_value sees it, so a field that may be
    // empty must still be written out as null.
    out << "    window." << field.member << " = " << field_value(field, member(window, field.key, where), where)
        << ";\n";
  }
  // The second pass catches misspelt keys. With "minwidth" added beside a correct "minWidth", the
  // loop above would succeed and the extra key would go unnoticed.
  for (const auto& [key, value] : window.items()) {
    if (!known.contains(key)) fail(where + ": unknown window field \"" + key + "\"");
  }
  out << "    context.windows.push_back(std::move(window));\n  }\n";
  return out.str();
}

// --- Permissions -------------------------------------------------------------------------------------------

struct Permission {
  // Bare command names with their underscores, as the manifest lists them. The "plugin:" prefix is
  // added only in expand.
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// What one permission file offers. The permissions are keyed "allow-..." and "deny-..." and hold
// one command each; the sets hold references that expand resolves later, so a set may name a
// manifest that is read after this one.
struct Manifest {
  std::string service;  // the name in command names: "core:window" -> "window"
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

// Turns a command name into the spelling used in permission names: "set_title" becomes
// "set-title". The parameter is a copy, so the caller keeps the original for the command itself.
std::string permission_suffix(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return command;
}

std::map<std::string, Manifest> read_manifests(const fs::path& folder) {
  std::map<std::string, Manifest> manifests;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory iteration has no fixed order. Sorting makes the result repeatable, including which
  // of two files with the same identifier is reported.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const Json json = read_json(file);
    const std::string where = file.filename().string();
    const std::string id = text_of(json, "identifier", where);
    Manifest manifest;
    // Only the service name loses "core:" (five characters). The map below is keyed by the full
    // identifier, because references are written with it.
    manifest.service = id.starts_with("core:") ? id.substr(5) : id;
    for (const auto& command : member(json, "commands", where)) {
      const auto name = command.get<std::string>();
      // Each command yields a pair of permissions: "set_title" gives "allow-set-title" and
      // "deny-set-title". The two braces are the allow and deny lists, in that order.
      manifest.permissions["allow-" + permission_suffix(name)] = Permission{{name}, {}};
      manifest.permissions["deny-" + permission_suffix(name)] = Permission{{}, {name}};
    }
    // The key is required, though its list may be empty; a manifest without it stops the build.
    manifest.sets["default"] = member(json, "default", where).get<std::vector<std::string>>();
    if (!manifests.emplace(id, std::move(manifest)).second) fail(where + ": manifest " + id + " given twice");
  }
  return manifests;
}

// Collects full command names across all references of the capability. As sets they drop repeats,
// so a command reached both directly and through a default set gets one table entry. A command may
// stand in both sets, since a denial does not remove it from the allowed ones here.
struct Resolution {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};

// Expands one reference ("sql:allow-execute", "core:default", "core:path:default"); sets recursively.
void expand(const std::map<std::string, Manifest>& manifests, const std::string& reference, Resolution& out,
            std::set<std::string>& visiting) {
  // Splits at the last colon because a manifest identifier may itself contain one:
  // "core:path:default" gives the manifest "core:path" and the name "default".
  const auto colon = reference.rfind(':');
  if (colon == std::string::npos) fail("permission reference without a manifest: " + reference);
  const std::string key = reference.substr(0, colon);
  const std::string id = reference.substr(colon + 1);
  const auto manifest = manifests.find(key);
  if (manifest == manifests.end()) fail("permission reference to an unknown manifest: " + reference);
  // Sets are looked up before single permissions, so a set would win if both had the same name.
  if (const auto set = manifest->second.sets.find(id); set != manifest->second.sets.end()) {
    // Holds the sets being expanded on the current path, not every set seen so far. Meeting one of
    // them again means a cycle, which would otherwise recurse without end.
    if (!visiting.insert(reference).second) fail("permission set refers to itself: " + reference);
    for (const auto& entry : set->second) {
      // An entry without a colon belongs to the manifest of the set: "allow-execute" inside
      // "sql:default" is expanded as "sql:allow-execute". An entry with a colon is taken as a full
      // reference and may lead to another manifest.
      expand(manifests, entry.find(':') == std::string::npos ? key + ":" + entry : entry, out, visiting);
    }
    // Releasing the reference lets two different sets include the same third one. It also leaves
    // the shared set empty again for the next reference in generate.
    visiting.erase(reference);
    return;
  }
  const auto permission = manifest->second.permissions.find(id);
  if (permission == manifest->second.permissions.end()) fail("permission reference names nothing: " + reference);
  // Builds the name under which the command is entered in the table: "core:window:allow-set-title"
  // ends up as "plugin:window|set_title".
  const std::string prefix = "plugin:" + manifest->second.service + "|";
  for (const auto& command : permission->second.allow) out.allowed.insert(prefix + command);
  for (const auto& command : permission->second.deny) out.denied.insert(prefix + command);
}

// Produces a single C++ expression holding the local flag, remote addresses, window labels and
// webview labels of the capability. Each list item is followed by a comma, which C++ permits
// before a closing brace, so no case is needed for the last item or for an empty list.
std::string grant_code(const Json& capability) {
  const bool local = member(capability, "local", "capability").get<bool>();
  std::ostringstream out;
  out << "leafmark::GrantEntry{leafmark::ExecutionContext{" << (local ? "true" : "false") << ", {";
  const Json& remote = member(capability, "remote", "capability");
  // A null "remote" leaves the address list empty; an object must have "urls".
  if (!remote.is_null()) {
    for (const auto& url : member(remote, "urls", "capability.remote")) out << literal(url.get<std::string>()) << ", ";
  }
  out << "}}, {";
  for (const auto& window : member(capability, "windows", "capability"))
    out << literal(window.get<std::string>()) << ", ";
  out << "}, {";
  for (const auto& webview : member(capability, "webviews", "capability"))
    out << literal(webview.get<std::string>()) << ", ";
  out << "}, std::nullopt}";
  return out.str();
}

// Writes one push_back per command into the named table, which must be a member of
// context.permissions. The commands come from a sorted set, so reordering the references in the
// capability does not change the generated lines. No commands give an empty text.
std::string table_code(const std::string& table, const std::set<std::string>& commands, const std::string& grant) {
  std::ostringstream out;
  for (const auto& command : commands) {
    out << "  context.permissions." << table << "[" << literal(command) << "].push_back(" << grant << ");\n";
  }
  return out.str();
}

// --- The default window icon -------------------------------------------------------------------------------

std::vector<std::uint8_t> read_icon(const fs::path& path, std::uint32_t& width, std::uint32_t& height) {
  std::istringstream in(read_text(path));
  // Colours are looked up only after the whole file is read, so colour lines may stand before or
  // after the pixel rows.
  std::map<char, std::uint32_t> palette;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    // Because "#" at the start marks a remark, a pixel row cannot begin with that character.
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("colour ")) {
      // Seventeen characters are "colour " (7), the symbol, a space and eight hexadecimal digits.
      // Checking the length first keeps the index and substr calls below in range.
      if (line.size() != 17 || line[8] != ' ') fail(path.string() + ": bad colour line: " + line);
      palette[line[7]] = static_cast<std::uint32_t>(std::stoul(line.substr(9), nullptr, 16));
      continue;
    }
    rows.push_back(line);
  }
  // Must come before rows.front(), which is undefined on an empty vector.
  if (rows.empty()) fail(path.string() + ": no pixel rows");
  height = static_cast<std::uint32_t>(rows.size());
  width = static_cast<std::uint32_t>(rows.front().size());
  std::vector<std::uint8_t> rgba;
  for (const auto& row : rows) {
    // The first row sets the width. Equal rows guarantee width * height * 4 bytes in the result,
    // matching the sizes handed back to the caller.
    if (row.size() != width) fail(path.string() + ": rows differ in length");
    for (const char pixel : row) {
      const auto colour = palette.find(pixel);
      if (colour == palette.end()) fail(path.string() + ": no colour for '" + std::string(1, pixel) + "'");
      // Writes the highest byte first: the colour 336699ff becomes 51, 102, 153, 255.
      for (const int shift : {24, 16, 8, 0}) rgba.push_back(static_cast<std::uint8_t>(colour->second >> shift));
    }
  }
  return rgba;
}

// --- Checks of fixed literals that would otherwise fail at start-up ----------------------------------------

struct Version {
  std::uint64_t major, minor, patch;
  // The texts after "-" and "+", without those signs; empty when the version has none.
  std::string pre, build;
};

Version parse_version(const std::string& text) {
  Version version{};
  std::string rest = text;
  // The build part is cut off first because it may contain a hyphen: "1.2.3+a-b" has the build
  // "a-b" and no pre-release. Splitting at "-" first would tear it apart.
  if (const auto plus = rest.find('+'); plus != std::string::npos) {
    version.build = rest.substr(plus + 1);
    rest.resize(plus);
  }
  // Takes the first hyphen, so later ones stay in the text: "1.2.3-rc-1" gives the pre-release
  // "rc-1".
  if (const auto dash = rest.find('-'); dash != std::string::npos) {
    version.pre = rest.substr(dash + 1);
    rest.resize(dash);
  }
  const std::array<std::uint64_t*, 3> parts = {&version.major, &version.minor, &version.patch};
  std::istringstream in(rest);
  for (auto* target : parts) {
    std::string part;
    // The emptiness test is needed because all_of is true for an empty range; without it "1..3"
    // would reach std::stoull with no digits. "1.2" fails at the third getline.
    if (!std::getline(in, part, '.') || part.empty() ||
        !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      fail("version is not a semantic version: " + text);
    }
    *target = std::stoull(part);
  }
  if (std::string extra; std::getline(in, extra)) fail("version is not a semantic version: " + text);
  return version;
}

void check_dev_url(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || (url.substr(0, scheme) != "http" && url.substr(0, scheme) != "https") ||
      url.size() == scheme + 3) {
    fail("development address is not an http address: " + url);
  }
}

std::string read_public_key(const fs::path& path) {
  const std::string text = read_text(path);
  const auto first = text.find('\n');
  // The order matters: an empty file fails the prefix test, so text.back() is never called on it.
  // The last condition requires the second line feed to be the final character, which rules out
  // one line as well as three.
  if (!text.starts_with("untrusted comment: ") || first == std::string::npos || text.back() != '\n' ||
      text.find('\n', first + 1) != text.size() - 1) {
    fail(path.string() + " is not a minisign public-key file (two lines, each ended by a line feed)");
  }
  // Encodes the whole file, comment line and line feeds included, not just the key line.
  return base64(text);
}

// Runs every check before returning any text, so main has either complete source or an exception.
// The settings are taken by value because the public key is added to them.
std::string generate(const fs::path& config, const fs::path& pubkey_file, std::map<std::string, std::string> settings) {
  // Assigned after the command line was read, so the key file wins over a --set of the same name.
  settings["UPDATER_PUBKEY"] = read_public_key(pubkey_file);
  Json app = read_json(config / "app.json");
  // Must come before anything is read from the manifest, or markers would end up in the generated
  // source. The capability and the permission files are not substituted.
  substitute(app, settings);
  const Json capability = read_json(config / "capabilities" / "main.json");
  const auto manifests = read_manifests(config / "permissions");

  Resolution resolution;
  std::set<std::string> visiting;
  for (const auto& reference : member(capability, "permissions", "capability")) {
    expand(manifests, reference.get<std::string>(), resolution, visiting);
  }

  const Json& build = member(app, "build", "app.json");
  check_dev_url(text_of(build, "devUrl", "build"));
  const std::string version = text_of(app, "version", "app.json");
  // Called only for its failure; the version is written out as text below. The package version, in
  // contrast, is written as separate numbers.
  parse_version(version);
  const Json& package = member(app, "package", "app.json");
  const Version package_version = parse_version(text_of(package, "version", "package"));
  const Json& app_section = member(app, "app", "app.json");
  const Json& security = member(app_section, "security", "app");
  const Json& bundle = member(app, "bundle", "app.json");

  std::uint32_t icon_width = 0;
  std::uint32_t icon_height = 0;
  // The icon path is taken relative to the config folder. The call fills both sizes, which are
  // written out with the pixels further down.
  const auto icon = read_icon(config / text_of(app, "defaultWindowIcon", "app.json"), icon_width, icon_height);

  std::ostringstream out;
  out << "// Generated from config/ by leafmark_context_generator at build time; edit config/ instead.\n"
      << "#include \"core/context.hpp\"\n\n#include <cstdint>\n#include <utility>\n\n"
      << "namespace {\n\nconstexpr std::uint8_t kDefaultWindowIcon[] = {";
  // Sixteen values per line. The cast to int is needed because a stream prints std::uint8_t as a
  // character, not as a number.
  for (std::size_t i = 0; i < icon.size(); ++i)
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(icon[i]) << ",";
  out << "\n};\n\n}  // namespace\n\n"
      << "leafmark::AppContext leafmark::build_generated_context(leafmark::EmbeddedFiles assets) {\n"
      << "  leafmark::AppContext context;\n"
      << "  context.product_name = " << literal(text_of(app, "productName", "app.json")) << ";\n"
      << "  context.version = " << literal(version) << ";\n"
      << "  context.identifier = " << literal(text_of(app, "identifier", "app.json")) << ";\n";
  std::size_t index = 0;
  for (const auto& window : member(app_section, "windows", "app")) {
    out << window_code(window, "window " + std::to_string(index++));
  }
  // Only whether a tray icon is configured is passed on; the key must exist, and null means no.
  out << "  context.tray_icon_configured = " << (member(app_section, "trayIcon", "app").is_null() ? "false" : "true")
      << ";\n"
      << "  context.build.dev_url = " << literal(text_of(build, "devUrl", "build")) << ";\n"
      << "  context.build.frontend_dist = " << literal(text_of(build, "frontendDist", "build")) << ";\n";
  for (const auto& path : member(bundle, "icon", "bundle"))
    out << "  context.bundle.icons.emplace_back(" << literal(path.get<std::string>()) << ");\n";
  out << "  context.bundle.publisher = " << optional_text(member(bundle, "publisher", "bundle"), "bundle.publisher")
      << ";\n"
      << "  context.bundle.category = " << optional_text(member(bundle, "category", "bundle"), "bundle.category")
      << ";\n"
      << "  context.bundle.short_description = "
      << optional_text(member(bundle, "shortDescription", "bundle"), "bundle.shortDescription") << ";\n"
      << "  context.bundle.long_description = "
      << optional_text(member(bundle, "longDescription", "bundle"), "bundle.longDescription") << ";\n"
      << "  context.security.csp = " << optional_text(member(security, "csp", "security"), "security.csp") << ";\n"
      << "  context.security.dev_csp = " << optional_text(member(security, "devCsp", "security"), "security.devCsp")
      << ";\n";
  // Settings of a service have no fixed shape here, so they travel as JSON text in a string
  // literal and are parsed when build_generated_context runs.
  for (const auto& [service, value] : member(app, "plugins", "app.json").items()) {
    out << "  context.service_settings.emplace(" << literal(service) << ", leafmark::Json::parse("
        << literal(value.dump()) << "));\n";
  }
  out << "  context.package.name = " << literal(text_of(package, "name", "package")) << ";\n"
      << "  context.package.version = leafmark::SemanticVersion{" << package_version.major << "u, "
      << package_version.minor << "u, " << package_version.patch << "u, " << literal(package_version.pre) << ", "
      << literal(package_version.build) << "};\n"
      << "  context.package.authors = " << literal(text_of(package, "authors", "package")) << ";\n"
      << "  context.package.description = " << literal(text_of(package, "description", "package")) << ";\n"
      << "  context.package.build_package_name = " << literal(text_of(package, "buildPackageName", "package")) << ";\n"
      << "  context.default_window_icon = leafmark::RgbaImage{" << icon_width << "u, " << icon_height
      << "u, {std::begin(kDefaultWindowIcon), std::end(kDefaultWindowIcon)}};\n"
      << "  context.assets = std::move(assets);\n"
      << "  context.capability_identifier = " << literal(text_of(capability, "identifier", "capability")) << ";\n";
  // One capability gives one grant, so every command in both tables carries the same expression.
  const std::string grant = grant_code(capability);
  out << table_code("allowed", resolution.allowed, grant) << table_code("denied", resolution.denied, grant)
      << "  return context;\n}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    fs::path config;
    fs::path output;
    fs::path pubkey;
    std::map<std::string, std::string> settings;
    // Arguments are read as flag and value pairs. Repeating a flag, or a --set with the same name,
    // replaces the earlier value.
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      const std::string value = argv[i + 1];
      if (flag == "--config") {
        config = value;
      } else if (flag == "--out") {
        output = value;
      } else if (flag == "--pubkey-file") {
        pubkey = value;
      } else if (flag == "--set" && value.find('=') != std::string::npos) {
        // Splits at the first "=", so the value may contain more of them: "NAME=a=b" sets NAME to
        // "a=b". A --set without "=" is reported as an unknown argument.
        settings[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
      } else {
        fail("unknown argument " + flag);
      }
    }
    if (config.empty() || output.empty() || pubkey.empty()) fail("usage: --config DIR --out FILE --pubkey-file FILE");
    // Nothing has been opened for writing yet, so a configuration error leaves an earlier output
    // file as it was.
    const std::string code = generate(config, pubkey, settings);
    // The temporary file lies beside the target, so the rename stays within one folder and the
    // compiler does not find a partly written source under the final name.
    const fs::path temporary = output.string() + ".tmp";
    {
      // The enclosing block closes the stream, and so flushes it, before the rename.
      std::ofstream out(temporary, std::ios::binary);
      out << code;
      if (!out) fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
    return 0;
  } catch (const std::exception& error) {
    // The non-zero return value is what lets the build tool see the failure.
    std::cerr << "leafmark_context_generator: " << error.what() << "\n";
    return 1;
  }
}
