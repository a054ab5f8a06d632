#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

using leafmark::Json;
using leafmark::test::HostFixture;

TEST(ProcessService, ExitPassesItsCodeWithZeroWhenOmitted) {
  HostFixture host;
  host.ok("plugin:process|exit", Json{{"code", 3}});
  host.ok("plugin:process|exit", Json::object());
  host.ok("plugin:process|restart", Json::object());
  EXPECT_EQ(host.process.calls, (std::vector<std::string>{"exit 3", "exit 0", "restart"}));
  EXPECT_EQ(host.error("plugin:process|exit", Json{{"code", "x"}}),
            "invalid args `code` for command `exit`: expected a whole number, got a text");
}

TEST(ExitSteps, RunOnceAndCloseEveryPool) {
  HostFixture host;
  host.ok("plugin:sql|execute", Json{{"db", "sqlite:leafmark.db"}, {"query", "CREATE TABLE t (x)"}, {"values", Json::array()}});
  EXPECT_TRUE(std::filesystem::exists(host.dir.path() / "leafmark.db-wal"));
  host.core->exit_steps().run();
  host.core->exit_steps().run();
  EXPECT_FALSE(std::filesystem::exists(host.dir.path() / "leafmark.db-wal"));
  EXPECT_EQ(host.error("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"}, {"query", "SELECT 1"}}),
            "database sqlite:leafmark.db not loaded");
}

}  // namespace
