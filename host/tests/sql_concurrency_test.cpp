#include "core/sql/pool.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using leafmark::Json;
using leafmark::test::HostFixture;

// Eight callers, each with a thousand mixed writes and reads in flight through the bridge at once.
TEST(SqlConcurrency, EightThreadsOfAThousandMixedCallsLoseNoRowAndSeeNoError) {
  HostFixture host;
  host.ok("plugin:sql|execute",
          Json{{"db", "sqlite:leafmark.db"},
               {"query", "CREATE TABLE books (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)"},
               {"values", Json::array()}});
  constexpr int kThreads = 8;
  constexpr int kCalls = 1000;
  std::atomic<int> errors{0};
  std::atomic<int> answered{0};
  std::mutex first_error_mutex;
  std::string first_error;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::atomic<int> pending{0};
      for (int i = 0; i < kCalls; ++i) {
        const bool write = i % 3 != 2;
        Json args{{"db", "sqlite:leafmark.db"}};
        if (write) {
          args["query"] = "INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)";
          args["values"] = Json::array({std::to_string(t) + "-" + std::to_string(i), R"({"n":1})", "2024-01-01T00:00:00.000Z"});
        } else {
          args["query"] = "SELECT COUNT(*) AS count FROM books WHERE id LIKE $1";
          args["values"] = Json::array({std::to_string(t) + "-%"});
        }
        ++pending;
        host.core->bridge().invoke(
            leafmark::CommandRequest{write ? "plugin:sql|execute" : "plugin:sql|select", args,
                                     {"main", "main", leafmark::test::kLocalOrigin}},
            [&](leafmark::Result<Json> result) {
              if (!result) {
                if (errors++ == 0) {
                  std::lock_guard lock(first_error_mutex);
                  first_error = result.message();
                }
              }
              ++answered;
              --pending;
            });
      }
      while (pending.load() > 0) std::this_thread::yield();
    });
  }
  for (auto& thread : threads) thread.join();
  host.core->bridge().wait_idle();
  EXPECT_EQ(errors.load(), 0) << first_error;
  EXPECT_EQ(answered.load(), kThreads * kCalls);
  const int writes_per_thread = kCalls - kCalls / 3;
  EXPECT_EQ(host.ok("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"},
                                              {"query", "SELECT COUNT(*) AS count FROM books"},
                                              {"values", Json::array()}})[0]["count"],
            kThreads * writes_per_thread);
}

}  // namespace

namespace {

TEST(SqlPool, AnAcquireThatFindsNoConnectionWithinTheTimeoutFails) {
  leafmark::test::TempDir dir;
  auto pool = leafmark::sql::Pool::open(dir.path() / "pool.db", {1, std::chrono::milliseconds(50)});
  ASSERT_TRUE(pool);
  auto held = (*pool)->acquire();
  ASSERT_TRUE(held);
  auto second = (*pool)->acquire();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.message(), "pool timed out while waiting for an open connection");
}

TEST(SqlPool, AWriterWaitsForALockHeldElsewhereWithinTheBusyTimeout) {
  HostFixture host;
  host.ok("plugin:sql|execute", Json{{"db", "sqlite:leafmark.db"}, {"query", "CREATE TABLE t (x)"}, {"values", Json::array()}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((host.dir.path() / "leafmark.db").c_str(), &other), SQLITE_OK);
  const leafmark::sql::DatabaseHandle owner(other);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  const auto answer = host.call("plugin:sql|execute", Json{{"db", "sqlite:leafmark.db"}, {"query", "INSERT INTO t VALUES (2)"}, {"values", Json::array()}});
  release.join();
  EXPECT_TRUE(answer) << (answer ? "" : answer.message());
  EXPECT_EQ(host.ok("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"}, {"query", "SELECT COUNT(*) AS n FROM t"}, {"values", Json::array()}})[0]["n"], 2);
}

}  // namespace
