/*
 * Compares the context generated at build time with the values the application is meant to ship:
 * identity, window, service settings, update key, icon and content policy. The tests read the one
 * object given by `generated_context` and change nothing. Two helpers turn encoded text into
 * something comparable: `base64_decode` for the update key and `policy_directives` for the policy.
 * A deliberate change to the configuration has to be made here too.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using leafmark::test::generated_context;

// Each character adds 6 bits, and a byte is written as soon as 8 are waiting. For "TWE=", T is 19
// and W is 22, so the buffer is 19 * 64 + 22 = 1238 with 12 bits; shifting off the spare 4 gives
// 77, "M". Decoding stops at the first padding sign.
std::string base64_decode(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const auto value = alphabet.find(c);
    // A line break or other foreign character gives this marker in place of a partly decoded text,
    // so the comparison with the key file fails.
    if (value == std::string::npos) return "<not base64>";
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already written stay in the buffer above the waiting ones; the mask cuts them off, so
      // the buffer needs no clearing.
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

TEST(GeneratedContext, CarriesTheIdentityAndPackageInformation) {
  const auto& context = generated_context();
  EXPECT_EQ(context.product_name, "Leafmark");
  EXPECT_EQ(context.version, "1.0.3");
  EXPECT_EQ(context.identifier, "com.leafmark.app");
  EXPECT_EQ(context.package.name, "Leafmark");
  EXPECT_EQ(context.package.version.major, 1u);
  EXPECT_EQ(context.package.version.minor, 0u);
  EXPECT_EQ(context.package.version.patch, 3u);
  EXPECT_EQ(context.package.authors, "Leafmark");
  EXPECT_EQ(context.package.description, "Leafmark desktop application");
  EXPECT_EQ(context.package.build_package_name, "leafmark");
  EXPECT_EQ(context.build.frontend_dist, "../dist");
  EXPECT_TRUE(context.build.dev_url.starts_with("http://localhost:"));
  EXPECT_FALSE(context.tray_icon_configured);
  // Ends the test if there is no policy, because the next check reads the optional's value.
  ASSERT_TRUE(context.security.csp.has_value());
  EXPECT_FALSE(context.security.csp->find('@') != std::string::npos) << "a build setting was left in the policy";
  EXPECT_FALSE(context.security.dev_csp.has_value());
  const std::vector<std::string> icons{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                       "icons/icon.icns", "icons/icon.ico"};
  // Compares the order as well as the names.
  EXPECT_EQ(context.bundle.icons, icons);
  EXPECT_FALSE(context.bundle.publisher || context.bundle.category || context.bundle.short_description ||
               context.bundle.long_description);
}

TEST(GeneratedContext, DeclaresExactlyTheMainWindowWithItsSizesAndDefaults) {
  const auto& windows = generated_context().windows;
  // Ends the test on any other count, because `front` needs a window to exist.
  ASSERT_EQ(windows.size(), 1u);
  const auto& main = windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.title, "Leafmark");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 620);
  EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
  // The flags are joined into one check, so a failure does not say which of them was wrong.
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable && main.focus && main.focusable &&
              main.visible && main.decorations && main.shadow && main.allow_link_preview && main.drag_drop_enabled &&
              main.general_autofill_enabled);
  EXPECT_FALSE(main.center || main.fullscreen || main.transparent || main.maximized || main.always_on_bottom ||
               main.always_on_top || main.visible_on_all_workspaces || main.content_protected || main.skip_taskbar ||
               main.hidden_title || main.accept_first_mouse || main.incognito || main.zoom_hotkeys_enabled ||
               main.browser_extensions_enabled || main.use_https_scheme || main.javascript_disabled ||
               main.disable_input_accessory_view);
  EXPECT_FALSE(main.user_agent || main.theme || main.data_directory || main.additional_browser_args || main.devtools ||
               main.parent || main.traffic_light_position);
  EXPECT_EQ(main.title_bar_style, leafmark::TitleBarStyle::visible);
  EXPECT_EQ(main.scroll_bar_style, leafmark::ScrollBarStyle::standard);
}

TEST(GeneratedContext, HoldsExactlyTheSqlAndUpdaterSettings) {
  const auto& settings = generated_context().service_settings;
  // With the count fixed at two, settings for a further service fail here even if no line below
  // names it.
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(generated_context().settings_of("sql"), leafmark::Json::parse(R"({"preload":["sqlite:leafmark.db"]})"));
  const auto& updater = generated_context().settings_of("updater");
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const auto endpoint = updater["endpoints"][0].get<std::string>();
  EXPECT_TRUE(endpoint.starts_with("https://"));
  // The target and arch placeholders are still unfilled in the generated context, while the two
  // checked below must not occur in the address.
  EXPECT_TRUE(endpoint.ends_with("/downloads/leafmark/latest-{{target}}-{{arch}}.json"));
  EXPECT_EQ(endpoint.find("{{current_version}}"), std::string::npos);
  EXPECT_EQ(endpoint.find("{{bundle_type}}"), std::string::npos);
  EXPECT_EQ(updater["windows"], leafmark::Json::parse(R"({"installMode":"passive"})"));
  // A service without settings gives null, not an error.
  EXPECT_TRUE(generated_context().settings_of("process").is_null());
}

TEST(GeneratedContext, TheUpdateKeyIsTheBuildsMinisignPublicKeyFileInBase64) {
  const auto pubkey = generated_context().settings_of("updater")["pubkey"].get<std::string>();
  // 152 characters are 38 groups of four, so the key file has at most 114 bytes.
  EXPECT_EQ(pubkey.size(), 152u);
  // Read as binary so that line ends are compared byte for byte.
  std::ifstream file(LEAFMARK_TEST_PUBKEY_FILE, std::ios::binary);
  std::stringstream expected;
  expected << file.rdbuf();
  const std::string decoded = base64_decode(pubkey);
  EXPECT_EQ(decoded, expected.str());
  EXPECT_TRUE(decoded.starts_with("untrusted comment: minisign public key "));
  // One line end after the comment and one after the key: a file cut short or with a line added
  // fails.
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\n'), 2);
}

TEST(GeneratedContext, TheDefaultWindowIconIsSixteenSquareRgbaWithTransparentCorners) {
  const auto& icon = generated_context().default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Pixels run row by row, 16 to a row, with alpha as the last of four bytes. The corners are
  // therefore 0, 15, 15 * 16 = 240 and 255.
  for (const std::size_t pixel : {0u, 15u, 240u, 255u}) EXPECT_EQ(icon.rgba[pixel * 4 + 3], 0) << pixel;
  // Row 8, column 8 is pixel 136, whose alpha is byte 547; it must be opaque, so a wholly
  // transparent icon fails.
  EXPECT_EQ(icon.rgba[(8 * 16 + 8) * 4 + 3], 255);
}

// The policy as directive -> sources.
std::map<std::string, std::set<std::string>> policy_directives(const std::string& policy) {
  std::map<std::string, std::set<std::string>> directives;
  std::istringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name;
    // Skips an empty part, such as the one after a closing semicolon. Reading by words also drops
    // the space that follows each semicolon.
    if (!(words >> name)) continue;
    // Makes the entry even when no source follows, so a bare directive is still found. A directive
    // named twice has its sources merged.
    auto& sources = directives[name];
    for (std::string source; words >> source;) sources.insert(source);
  }
  return directives;
}

TEST(GeneratedContext, ThePolicyRunsOnlyTheApplicationsScriptsAndNamesWhatThePageLoads) {
  // A missing policy becomes an empty text, so the test fails at the first directive it looks for.
  const auto directives = policy_directives(generated_context().security.csp.value_or(""));
  using Sources = std::set<std::string>;
  // Sources are held as sets, so their order in the policy does not matter, but one too many or
  // too few does.
  const std::map<std::string, Sources> exact{
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"worker-src", {"'self'"}},
      {"img-src", {"'self'", "http:", "https:", "data:", "blob:"}},
      // React and the charts' tooltips set style attributes; the fonts come from their host.
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'"}},
  };
  for (const auto& [name, sources] : exact) {
    ASSERT_TRUE(directives.contains(name)) << name;
    EXPECT_EQ(directives.at(name), sources) << name;
  }
  // One source here depends on a build setting, so the fixed three are looked up by name and the
  // whole is counted.
  ASSERT_TRUE(directives.contains("connect-src"));
  const auto& connect = directives.at("connect-src");
  EXPECT_TRUE(connect.contains("'self'"));
  // Web covers, over http as well as https, are read by fetch before they are stored.
  EXPECT_TRUE(connect.contains("http:"));
  EXPECT_TRUE(connect.contains("https:"));
  EXPECT_EQ(connect.size(), 4u) << "the account server's origin beside these three";
}

}  // namespace
