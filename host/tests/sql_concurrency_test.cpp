#include "core/sql/pool.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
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

// Two databases, thousands of calls sent without waiting: each database runs them in arrival order, so a
// later write never overtakes an earlier one and a read sees exactly the writes sent before it.
TEST(SqlConcurrency, CallsToOneDatabaseRunInArrivalOrder) {
  HostFixture host;
  const std::vector<std::string> databases{"sqlite:leafmark.db", "sqlite:other.db"};
  for (const auto& db : databases) {
    host.ok("plugin:sql|load", Json{{"db", db}});
    host.ok("plugin:sql|execute", Json{{"db", db}, {"query", "CREATE TABLE log (seq INTEGER NOT NULL)"}, {"values", Json::array()}});
  }
  constexpr int kCalls = 3000;
  std::mutex mutex;
  std::vector<std::string> faults;
  std::map<std::string, std::vector<int>> answered_in;  // per database, the call numbers in answer order
  std::atomic<int> pending{0};
  std::vector<int> inserts_sent(databases.size(), 0);
  for (int i = 0; i < kCalls; ++i) {
    const std::size_t which = static_cast<std::size_t>(i) % databases.size();
    const auto& db = databases[which];
    const bool read = i % 50 == 49;
    const int expected_count = inserts_sent[which];
    Json args{{"db", db}};
    if (read) {
      args["query"] = "SELECT COUNT(*) AS n FROM log";
      args["values"] = Json::array();
    } else {
      args["query"] = "INSERT INTO log (seq) VALUES ($1)";
      args["values"] = Json::array({i});
      ++inserts_sent[which];
    }
    ++pending;
    host.core->bridge().invoke(
        leafmark::CommandRequest{read ? "plugin:sql|select" : "plugin:sql|execute", args, {"main", "main", leafmark::test::kLocalOrigin}},
        [&, i, db, read, expected_count](leafmark::Result<Json> result) {
          const std::lock_guard lock(mutex);
          if (!result) faults.push_back(result.message());
          if (result && read && (*result)[0]["n"] != expected_count) {
            faults.push_back("call " + std::to_string(i) + " saw " + (*result)[0]["n"].dump() + " rows, not " +
                             std::to_string(expected_count));
          }
          answered_in[db].push_back(i);
          --pending;
        });
  }
  host.core->bridge().wait_idle();
  ASSERT_EQ(pending.load(), 0);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
  for (std::size_t which = 0; which < databases.size(); ++which) {
    const auto& db = databases[which];
    EXPECT_TRUE(std::is_sorted(answered_in[db].begin(), answered_in[db].end())) << db << " answered out of order";
    const auto rows = host.ok("plugin:sql|select", Json{{"db", db}, {"query", "SELECT seq FROM log ORDER BY rowid"}, {"values", Json::array()}});
    std::vector<int> stored;
    for (const auto& row : rows) stored.push_back(row["seq"].get<int>());
    EXPECT_EQ(static_cast<int>(stored.size()), inserts_sent[which]) << db;
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end())) << db << ": a later write overtook an earlier one";
  }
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
