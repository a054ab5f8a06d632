/*
 * Pins down which commands a page may call, at three levels. The first tests read the generated
 * tables and fix their size, names and the shape of each grant. The parameterized cases send calls
 * through a whole host and compare the error text, which tells a refusal by the check from a
 * command that passed it but has nothing to answer it. The last tests call check_access and
 * glob_match directly, with tables and patterns made for the purpose.
 */
#include "core/glob.hpp"
#include "core/permissions.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using leafmark::test::generated_context;
using leafmark::test::HostFixture;
using leafmark::test::kLocalOrigin;

const leafmark::PermissionTables& tables() { return generated_context().permissions; }

TEST(ResolvedPermissions, GrantExactly102CommandsInTheServiceCountsOfTheCapability) {
  const auto& allowed = tables().allowed;
  EXPECT_EQ(allowed.size(), 102u);
  std::map<std::string, int> per_service;
  for (const auto& [name, entries] : allowed) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    // The prefix "plugin:" has 7 characters. In "plugin:sql|execute" the bar is at 10, so 3
    // characters from 7 on give "sql".
    per_service[name.substr(7, name.find('|') - 7)]++;
  }
  const std::map<std::string, int> expected{{"app", 8},   {"event", 4},   {"image", 5},     {"menu", 22},
                                            {"path", 8},  {"process", 2}, {"resources", 1}, {"sql", 4},
                                            {"tray", 12}, {"updater", 4}, {"webview", 4},   {"window", 28}};
  // The expected counts add up to the 102 above. Comparing whole maps also catches a service that
  // is missing or new, so a changed grant means changing both numbers.
  EXPECT_EQ(per_service, expected);
  EXPECT_TRUE(tables().denied.empty());
}

TEST(ResolvedPermissions, EveryGrantIsOneLocalEntryForTheMainWindowOnly) {
  for (const auto& [name, entries] : tables().allowed) {
    // Stops the test here when the list is empty, since front() below needs an entry.
    ASSERT_EQ(entries.size(), 1u) << name;
    const auto& entry = entries.front();
    EXPECT_TRUE(entry.context.local) << name;
    EXPECT_TRUE(entry.context.remote_url_patterns.empty()) << name;
    EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(entry.webview_patterns.empty()) << name;
    EXPECT_FALSE(entry.scope.has_value()) << name;
  }
}

TEST(ResolvedPermissions, GrantTheWindowQueriesButNotItsChanges) {
  const auto& allowed = tables().allowed;
  for (const char* granted :
       {"plugin:window|title", "plugin:window|internal_toggle_maximize", "plugin:webview|webview_size",
        "plugin:app|version", "plugin:sql|execute", "plugin:updater|download_and_install", "plugin:process|restart",
        "plugin:resources|close"}) {
    EXPECT_TRUE(allowed.contains(granted)) << granted;
  }
  // These names must be missing from the table altogether; a call to one of them is then refused
  // whatever window it comes from.
  for (const char* refused : {"plugin:window|set_title", "plugin:window|close", "plugin:window|create",
                              "plugin:webview|create_webview_window", "plugin:app|app_hide"}) {
    EXPECT_FALSE(allowed.contains(refused)) << refused;
  }
}

// One call and the error it must end in. The pointers refer to literals and constants that last
// for the whole run, so cases can be copied freely.
struct CallCase {
  const char* command;
  const char* window;
  const char* origin;
  const char* expected_error;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of CallCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.command << " from " << c.window << " at " << c.origin; }

class PermissionCheckThroughTheBridge : public ::testing::TestWithParam<CallCase> {};

TEST_P(PermissionCheckThroughTheBridge, AnswersWithTheExactText) {
  // Each case gets a host of its own, so no call can affect the next.
  HostFixture host;
  const auto& c = GetParam();
  EXPECT_EQ(host.error(c.command, leafmark::Json::object(), c.window, c.origin), c.expected_error);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PermissionCheckThroughTheBridge,
    ::testing::Values(
        CallCase{"plugin:window|set_title", "main", kLocalOrigin, "Command plugin:window|set_title not allowed by ACL"},
        CallCase{"plugin:window|close", "main", kLocalOrigin, "Command plugin:window|close not allowed by ACL"},
        CallCase{"plugin:webview|create_webview_window", "main", kLocalOrigin,
                 "Command plugin:webview|create_webview_window not allowed by ACL"},
        CallCase{"plugin:app|app_hide", "main", kLocalOrigin, "Command plugin:app|app_hide not allowed by ACL"},
        // A service with no manifest at all is refused by the check, not "not found".
        CallCase{"plugin:shell|open", "main", kLocalOrigin, "Command plugin:shell|open not allowed by ACL"},
        CallCase{"plugin:sql", "main", kLocalOrigin, "Command plugin:sql not allowed by ACL"},
        // Granted but no tray service in this host.
        CallCase{"plugin:tray|new", "main", kLocalOrigin, "Command plugin:tray|new not found"},
        // Another window label, or any page not on the local origin, is granted nothing.
        CallCase{"plugin:sql|execute", "settings", kLocalOrigin, "Command plugin:sql|execute not allowed by ACL"},
        CallCase{"plugin:sql|execute", "mainly", kLocalOrigin, "Command plugin:sql|execute not allowed by ACL"},
        CallCase{"plugin:sql|execute", "main", "https://leafmark.app", "Command plugin:sql|execute not allowed by ACL"},
        CallCase{"plugin:process|exit", "main", "http://localhost:1420",
                 "Command plugin:process|exit not allowed by ACL"},
        // Application commands: the program has none.
        CallCase{"greet", "main", kLocalOrigin, "Command greet not found"},
        CallCase{"greet", "main", "https://example.com", "Command greet not allowed by ACL"}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return "case" + std::to_string(info.index); });

TEST(PermissionCheck, ExecuteIsAllowedFromMainAlthoughTheSqlDefaultSetOmitsIt) {
  const leafmark::Caller main{"main", "main", kLocalOrigin};
  // The two calls differ only in the last argument. The grants are local and list no remote
  // patterns, so with false the same window is refused, even though its origin text is the local
  // one.
  EXPECT_EQ(leafmark::check_access(tables(), "plugin:sql|execute", main, true), leafmark::Access::allowed);
  EXPECT_EQ(leafmark::check_access(tables(), "plugin:sql|execute", main, false), leafmark::Access::refused);
}

TEST(PermissionCheck, TheChannelFetchCommandIsExempt) {
  // Wrong window, foreign origin and not local: no grant fits this caller, so only the exemption
  // can let it through.
  const leafmark::Caller stranger{"other", "other", "https://example.com"};
  EXPECT_EQ(leafmark::check_access(tables(), leafmark::kChannelFetchCommand, stranger, false),
            leafmark::Access::allowed);
}

TEST(PermissionCheck, DeniedEntriesWinOverGrants) {
  leafmark::PermissionTables custom;
  // A local grant whose "*" fits any window label, so that a refusal below can come only from the
  // denied entry.
  const leafmark::GrantEntry everywhere{{true, {}}, {"*"}, {}, std::nullopt};
  custom.allowed["plugin:sql|execute"].push_back(everywhere);
  custom.denied["plugin:sql|execute"].push_back({{true, {}}, {"locked-*"}, {}, std::nullopt});
  EXPECT_EQ(leafmark::check_access(custom, "plugin:sql|execute", {"main", "main", ""}, true),
            leafmark::Access::allowed);
  // "locked-1" fits both the grant's "*" and the denial's "locked-*", which makes this the call
  // that shows which one wins; "main" above fits the grant alone.
  EXPECT_EQ(leafmark::check_access(custom, "plugin:sql|execute", {"locked-1", "locked-1", ""}, true),
            leafmark::Access::refused);
}

TEST(GlobMatch, MatchesWholeLabelsWithWildcardsAndClasses) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  // A star may stand for nothing, while a question mark needs exactly one character, so "m?in"
  // fails on "min". In "a*b*c" the stars take X and Y of "aXbYc", but "aXbY" has no c left for the
  // end. A bracket that is never closed stands for itself.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "mainly", false},
      {"main", "Main", false},
      {"main-*", "main-2", true},
      {"*", "", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"*.leafmark.app", "a.leafmark.app", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"[", "[", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(leafmark::glob_match(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
}

}  // namespace
