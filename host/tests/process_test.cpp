/*
 * Covers how the program ends and starts again. The first tests go through a host and look at the
 * recorded process calls and at the database files after the exit steps. The relaunch test starts
 * this same test program as a second process, which runs only RelaunchTarget and reports its
 * arguments through a marker file that the first process polls.
 */
#include "platform/posix/relaunch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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
  host.ok("plugin:sql|execute",
          Json{{"db", "sqlite:leafmark.db"}, {"query", "CREATE TABLE t (x)"}, {"values", Json::array()}});
  EXPECT_TRUE(std::filesystem::exists(host.dir.path() / "leafmark.db-wal"));
  host.core->exit_steps().run();
  host.core->exit_steps().run();
  // SQLite removes the -wal file when the last connection to a database closes cleanly, so its
  // absence shows that the pool was closed.
  EXPECT_FALSE(std::filesystem::exists(host.dir.path() / "leafmark.db-wal"));
  EXPECT_EQ(host.error("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"}, {"query", "SELECT 1"}}),
            "database sqlite:leafmark.db not loaded");
}

constexpr const char* kMarkerVariable = "LEAFMARK_RELAUNCH_MARKER";

// A file that cannot be opened reads as an empty text, which lets the relaunch test poll for a
// marker that is not there yet.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Relaunch, StartsTheRunningExecutableAgainWithTheGivenArguments) {
  leafmark::test::TempDir dir;
  const auto marker = dir.path() / "started";
  ::setenv(kMarkerVariable, marker.c_str(), 1);
  // The child has its own copy of the environment, so the variable is removed right afterwards;
  // left set, RelaunchTarget would also run in this process.
  const auto started = leafmark::posix::relaunch_self(
      {"leafmark_core_tests", "--gtest_filter=RelaunchTarget.RecordsItsArguments", "--an-argument"});
  ::unsetenv(kMarkerVariable);
  ASSERT_TRUE(started) << started.message();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_file(marker).find("--an-argument") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(read_file(marker).find("--gtest_filter=RelaunchTarget.RecordsItsArguments"), std::string::npos);
}

// Runs only as the process started by the test above, which names the marker file in the environment.
TEST(RelaunchTarget, RecordsItsArguments) {
  const char* marker = std::getenv(kMarkerVariable);
  if (marker == nullptr) GTEST_SKIP() << "only runs when started by the relaunch test";
  std::string arguments = read_file("/proc/self/cmdline");
  // The kernel separates the arguments with NUL bytes.
  std::replace(arguments.begin(), arguments.end(), '\0', ' ');
  const auto partial = std::string(marker) + ".partial";
  // The unnamed stream closes at the end of this statement, so the text is complete before the
  // rename. The rename puts the marker in place in one step, and the polling process never reads
  // half of it.
  std::ofstream(partial) << arguments;
  std::filesystem::rename(partial, marker);
}

}  // namespace
