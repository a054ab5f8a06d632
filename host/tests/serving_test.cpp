// Serving the embedded page: path resolution, content types, the stored table, brotli, digests, and the
// check every page message passes before a command runs.
#include "serving/asset_server.hpp"
#include "serving/embedded_codec.hpp"
#include "serving/embedded_files.hpp"
#include "serving/page_bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace leafmark {
namespace {

// Copies the characters without a terminating zero, so sizes and digests cover exactly the text
// given.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Builds the table on the first call and hands the same object to every test after that. Iterators
// and data pointers taken from it stay valid and can be compared across calls, which the twin icon
// test relies on.
const EmbeddedFiles& table() {
  static const EmbeddedFiles files = embedded_files();
  return files;
}

// Gives the first key under /assets/ with this suffix, in the order the table is walked, so tests
// need not spell out a file name. Without a match it gives an empty string. Callers must check for
// that first, because an empty request is served as /index.html and would hide the missing file.
std::string key_ending(std::string_view suffix) {
  for (const auto& [key, value] : table().files) {
    if (key.starts_with("/assets/") && key.ends_with(suffix)) return key;
  }
  return {};
}

// One request as the page would send it, the table key it must resolve to, and the content type it
// must be served with.
struct ServeCase {
  std::string request;
  std::string key;
  std::string type;
};

class ServeTest : public testing::TestWithParam<ServeCase> {};

// Checks the key lookup on its own before the whole serving step, so a failure shows whether the
// path or the type went wrong.
TEST_P(ServeTest, ResolvesAndTypes) {
  const auto& param = GetParam();
  EXPECT_EQ(resolve_asset_key(table(), param.request), param.key);
  auto served = serve_asset(table(), param.request);
  ASSERT_TRUE(served) << served.message();
  EXPECT_EQ(served->content_type, param.type);
}

// A query is dropped before the lookup, and a path with no stored file, such as /library/books/42,
// gets the index page instead of an error. The manifest is found under its own key but typed
// text/html, the type that unlisted extensions fall back to.
INSTANTIATE_TEST_SUITE_P(PartCases, ServeTest,
                         testing::Values(ServeCase{"/", "/index.html", "text/html"},
                                         ServeCase{"", "/index.html", "text/html"},
                                         ServeCase{"/index.html?from=start", "/index.html", "text/html"},
                                         ServeCase{"/library/books/42", "/index.html", "text/html"},
                                         ServeCase{"/index", "/index.html", "text/html"},
                                         ServeCase{"/favicon.svg", "/favicon.svg", "image/svg+xml"},
                                         ServeCase{"/icons/icon-512.png", "/icons/icon-512.png", "image/png"},
                                         ServeCase{"/manifest.webmanifest", "/manifest.webmanifest", "text/html"},
                                         ServeCase{"/sw.js", "/sw.js", "text/javascript"}));

TEST(Serving, StylesheetAndScriptsByExtension) {
  const std::string css = key_ending(".css");
  const std::string js = key_ending(".js");
  ASSERT_FALSE(css.empty());
  ASSERT_FALSE(js.empty());
  EXPECT_EQ(serve_asset(table(), css)->content_type, "text/css");
  // The query must be gone before the extension is read, or the name would end in ".js?v=1" and
  // miss its type.
  EXPECT_EQ(serve_asset(table(), js + "?v=1")->content_type, "text/javascript");
}

// Two keys may refer to one stored block. The test compares addresses, not contents, so a second
// copy of equal bytes would fail it.
TEST(Serving, MaskableIconSharesTheStoredBytesOfItsTwin) {
  for (const auto& [twin, plain] : {std::pair{"/icons/icon-maskable-512.png", "/icons/icon-512.png"},
                                    std::pair{"/icons/icon-maskable-192.png", "/icons/icon-192.png"}}) {
    const auto a = table().files.find(twin);
    const auto b = table().files.find(plain);
    ASSERT_NE(a, table().files.end());
    ASSERT_NE(b, table().files.end());
    EXPECT_EQ(a->second.data(), b->second.data()) << "stored once";
    auto served = serve_asset(table(), twin);
    ASSERT_TRUE(served);
    // The table holds brotli data while the served body is unpacked, so the stored bytes are
    // decompressed before comparing.
    EXPECT_EQ(served->body, *brotli_decompress(b->second));
    EXPECT_EQ(served->content_type, "image/png");
  }
}

// Scripts count when they end in .js and lie under /assets/ or are /sw.js itself. A digest made
// for a script under another path, or a counted script left without one, makes the two numbers
// differ.
TEST(Serving, EveryScriptHasADigest) {
  const auto scripts = std::count_if(table().files.begin(), table().files.end(), [](const auto& entry) {
    return entry.first.ends_with(".js") && (entry.first.starts_with("/assets/") || entry.first == "/sw.js");
  });
  EXPECT_EQ(static_cast<std::size_t>(scripts), table().script_digests.size());
}

// An HTML doctype in the bytes outranks the .txt extension, yet .svg keeps its own type even over
// such bytes. An unknown or absent extension gives text/html, even for plain text.
TEST(ContentType, FollowsBytesThenExtension) {
  EXPECT_EQ(asset_content_type("/x.txt", bytes_of("<!DOCTYPE html><p>")), "text/html");
  EXPECT_EQ(asset_content_type("/a.css", bytes_of("body{}")), "text/css");
  EXPECT_EQ(asset_content_type("/a.json", bytes_of("{}")), "application/json");
  EXPECT_EQ(asset_content_type("/favicon.ico", bytes_of("plain")), "image/vnd.microsoft.icon");
  EXPECT_EQ(asset_content_type("/a.unknown", bytes_of("plain")), "text/html");
  EXPECT_EQ(asset_content_type("/noext", bytes_of("plain")), "text/html");
  EXPECT_EQ(asset_content_type("/logo.svg", bytes_of("<!DOCTYPE html>")), "image/svg+xml");
}

TEST(Brotli, RoundTripsAndRefusesDamage) {
  std::string text;
  // The numbered lines add up to 68890 bytes: 5000 times 10 fixed characters plus 18890 digits.
  // The packed form must therefore stay below 17222 bytes.
  for (int i = 0; i < 5000; ++i) text += "Leafmark " + std::to_string(i) + "\n";
  const auto original = bytes_of(text);
  auto packed = brotli_compress(original);
  ASSERT_TRUE(packed);
  EXPECT_LT(packed->size(), original.size() / 4);
  EXPECT_EQ(*brotli_decompress(*packed), original);
  // Empty input still packs into a valid stream, which unpacks to nothing and does not count as an
  // error.
  EXPECT_EQ(*brotli_decompress(*brotli_compress({})), std::vector<std::uint8_t>{});
  auto truncated = *packed;
  // Half a stream has no end mark. The decoder must report failure and not return the part it
  // managed to unpack.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated));
}

// The single quotes belong to the CSP source syntax and are part of the returned text. A SHA-256
// digest has 32 bytes, which makes 44 base64 characters with one "=" at the end. Empty input has a
// digest too.
TEST(Digest, IsTheCspSourceForm) {
  EXPECT_EQ(script_digest(bytes_of("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(script_digest({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// Scheme and host without a trailing slash; the page addresses in the tests add their path to it.
constexpr const char* kOrigin = "leafmark://app";

// Builds the form with a single command. The arguments travel as a text that itself holds JSON, so
// the receiver parses twice: first the message, then the arguments.
std::string message(std::string_view secret, std::string_view command = "plugin:sql|select",
                    std::string_view args = R"({"db":"sqlite:leafmark.db"})") {
  return to_json_text(Json{{"secret", secret}, {"command", command}, {"args", args}});
}

TEST(CallerCheck, AcceptsTheOwnPageWithTheSecret) {
  const std::string secret = make_run_secret();
  ASSERT_EQ(secret.size(), 64U);
  auto checked = check_page_message(secret, kOrigin, "leafmark://app/index.html", message(secret));
  ASSERT_TRUE(checked) << checked.message();
  EXPECT_EQ(checked->command, "plugin:sql|select");
  // The arguments come back as a parsed object, although they were sent as text.
  EXPECT_EQ(checked->args["db"], "sqlite:leafmark.db");
}

TEST(CallerCheck, RefusesWrongSecretForeignOriginAndJunk) {
  const std::string secret = make_run_secret();
  const std::string other = make_run_secret();
  EXPECT_NE(secret, other);
  for (const auto& [uri, text] : std::vector<std::pair<std::string, std::string>>{
           {"leafmark://app/index.html", message(other)},
           {"leafmark://app/index.html", message("")},
           {"leafmark://app/index.html", R"({"command":"plugin:sql|select","args":"{}"})"},
           {"leafmark://app/index.html", "not json"},
           {"https://evil.example/", message(secret)},
           {"leafmark://app.evil/", message(secret)},
           {"", message(secret)},
       }) {
    auto checked = check_page_message(secret, kOrigin, uri, text);
    ASSERT_FALSE(checked) << uri << " " << text;
    // The text is the same for each row, so the answer does not tell which check failed.
    EXPECT_EQ(checked.message(), kForeignCallerText);
  }
}

// The secret stands once around the whole batch, while each entry succeeds or fails in its own
// slot. A bad entry leaves its neighbours usable and keeps the order, so slot 2 still answers
// entry 2.
TEST(CallerCheck, ABatchCarriesEachCommandOnItsOwnAndIsRefusedWholeWithoutTheSecret) {
  const std::string secret = make_run_secret();
  const auto batch = [](std::string_view given, const Json& entries) {
    return to_json_text(Json{{"secret", given}, {"batch", entries}});
  };
  // The four entries cover arguments given as an object, a missing command name, a text that
  // parses to a list, and null, which is read as an empty object.
  const Json entries =
      Json::array({Json{{"command", "plugin:sql|execute"}, {"args", Json{{"db", "sqlite:a.db"}}}},
                   Json{{"args", Json::object()}}, Json{{"command", "plugin:sql|select"}, {"args", "[1]"}},
                   Json{{"command", "plugin:sql|select"}, {"args", nullptr}}});
  auto read = read_page_message(secret, kOrigin, "leafmark://app/index.html", batch(secret, entries));
  ASSERT_TRUE(read) << read.message();
  EXPECT_TRUE(read->batch);
  ASSERT_EQ(read->commands.size(), 4U);
  ASSERT_TRUE(read->commands[0]);
  EXPECT_EQ(read->commands[0]->command, "plugin:sql|execute");
  EXPECT_EQ(read->commands[0]->args["db"], "sqlite:a.db");
  EXPECT_EQ(read->commands[1].message(), "malformed command message");
  EXPECT_EQ(read->commands[2].message(), "the arguments of plugin:sql|select must be a JSON object");
  ASSERT_TRUE(read->commands[3]);
  EXPECT_EQ(read->commands[3]->args, Json::object());

  const std::string other = make_run_secret();
  EXPECT_EQ(read_page_message(secret, kOrigin, "leafmark://app/", batch(other, entries)).message(), kForeignCallerText);
  EXPECT_EQ(read_page_message(secret, kOrigin, "https://evil.example/", batch(secret, entries)).message(),
            kForeignCallerText);
  // An empty list, or an object where the list belongs, refuses the whole message, with the same
  // text that a nameless entry gets in its own slot.
  EXPECT_EQ(read_page_message(secret, kOrigin, "leafmark://app/", batch(secret, Json::array())).message(),
            "malformed command message");
  EXPECT_EQ(read_page_message(secret, kOrigin, "leafmark://app/", batch(secret, Json::object())).message(),
            "malformed command message");
  // One command in the older form reads as before, alone.
  auto single = read_page_message(secret, kOrigin, "leafmark://app/", message(secret));
  ASSERT_TRUE(single) << single.message();
  // Callers can walk the command list for both forms and use this flag to tell which one was sent.
  EXPECT_FALSE(single->batch);
  ASSERT_EQ(single->commands.size(), 1U);
  EXPECT_EQ(single->commands[0]->command, "plugin:sql|select");
}

TEST(CallerCheck, ArgumentsMustBeAnObject) {
  const std::string secret = make_run_secret();
  // "[1]" is valid JSON but not an object, "{" does not parse at all, and the text "null" is
  // accepted.
  EXPECT_FALSE(check_page_message(secret, kOrigin, "leafmark://app/", message(secret, "plugin:sql|select", "[1]")));
  EXPECT_FALSE(check_page_message(secret, kOrigin, "leafmark://app/", message(secret, "plugin:sql|select", "{")));
  EXPECT_TRUE(check_page_message(secret, kOrigin, "leafmark://app/", message(secret, "plugin:sql|select", "null")));
}

TEST(CallerCheck, AMessageNestedDeeperThanTheLimitIsRefusedInWords) {
  const std::string secret = make_run_secret();
  // Gives depth opening and then depth closing brackets, so the text is twice as long as it is
  // deep.
  const auto payload = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The arguments are an object within the message and are parsed with it, so the message, the
  // arguments and the payload share one limit: 1 + 1 + 126 = 128.
  const auto inline_form = [&](std::size_t depth) {
    return R"({"secret":")" + secret + R"(","command":"plugin:event|emit","args":{"event":"x","payload":)" +
           payload(depth) + "}}";
  };
  // The arguments are a text here, parsed separately with a count of their own: 1 for the object
  // and 127 for the payload. That is why this form allows one level more.
  const auto text_form = [&](std::size_t depth) {
    return message(secret, "plugin:event|emit", R"({"event":"x","payload":)" + payload(depth) + "}");
  };
  // The wording tells which of the two parses hit the limit, the message or its arguments.
  EXPECT_EQ(check_page_message(secret, kOrigin, "leafmark://app/", inline_form(100000)).message(),
            "the command message is nested deeper than 128 levels");
  EXPECT_EQ(check_page_message(secret, kOrigin, "leafmark://app/", text_form(100000)).message(),
            "the arguments of plugin:event|emit are nested deeper than 128 levels");
  // The message and its arguments object take two levels; the payload may use the rest.
  for (const auto& text : {inline_form(126), text_form(127)}) {
    auto checked = check_page_message(secret, kOrigin, "leafmark://app/", text);
    ASSERT_TRUE(checked) << checked.message();
    // The payload must come back whole: 252 characters for the inline form, 254 for the text form.
    EXPECT_EQ(to_json_text(checked->args["payload"]).size(), 2 * (text == inline_form(126) ? 126u : 127u));
  }
}

TEST(MarkerScript, CarriesTheSecretInItsClosureOnly) {
  const std::string script = marker_script("abc123", "leafmark");
  EXPECT_NE(script.find("const secret = \"abc123\""), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  // The placeholder must be gone, which shows that the secret was filled in and not just appended.
  // The secret must also not be set as a property of window, where other page code could read it.
  EXPECT_EQ(script.find("@SECRET@"), std::string::npos);
  EXPECT_EQ(script.find("window.secret"), std::string::npos);
}

}  // namespace
}  // namespace leafmark
