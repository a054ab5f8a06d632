/*
 * Sends SQL commands from several callers at once, or without waiting for answers, and checks both
 * the answers and the rows left behind. Apart from the pool timeout test, which opens a pool of
 * its own, the tests reach the database through the host's bridge. `invoke` takes a callback and
 * the test goes on sending, while `host.ok` and `host.call` return only with the answer. Some
 * callbacks write into locals of the test by reference, so the test has to wait, by counter,
 * future or `wait_idle`, before those locals go.
 */
#include "core/sql/pool.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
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
  host.ok(
      "plugin:sql|execute",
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
      // Lives on this thread's stack while callbacks hold a reference to it, so the loop at the
      // end must see zero before the lambda may return.
      std::atomic<int> pending{0};
      for (int i = 0; i < kCalls; ++i) {
        // Two writes, then a read: calls 0 and 1 insert, call 2 counts, and so on up to call 999,
        // which inserts.
        const bool write = i % 3 != 2;
        Json args{{"db", "sqlite:leafmark.db"}};
        if (write) {
          args["query"] = "INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)";
          // Thread and call number make every id distinct (thread 3, call 10 gives `3-10`), so
          // REPLACE never hits an existing row and the final count equals the number of writes.
          args["values"] =
              Json::array({std::to_string(t) + "-" + std::to_string(i), R"({"n":1})", "2024-01-01T00:00:00.000Z"});
        } else {
          args["query"] = "SELECT COUNT(*) AS count FROM books WHERE id LIKE $1";
          args["values"] = Json::array({std::to_string(t) + "-%"});
        }
        // Counted before sending, because the callback may run before `invoke` returns and the
        // counter must not dip below zero.
        ++pending;
        host.core->bridge().invoke(leafmark::CommandRequest{write ? "plugin:sql|execute" : "plugin:sql|select",
                                                            args,
                                                            {"main", "main", leafmark::test::kLocalOrigin}},
                                   [&](const leafmark::Result<leafmark::Answer>& result) {
                                     if (!result) {
                                       // The old value is 0 for exactly one failing callback, so
                                       // one message is kept however many calls fail.
                                       if (errors++ == 0) {
                                         std::lock_guard lock(first_error_mutex);
                                         first_error = result.message();
                                       }
                                     }
                                     ++answered;
                                     // Must stay the last step: once this reaches zero the sending
                                     // thread may return and `pending` is gone.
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
  // Reads are the calls with i % 3 == 2, from 2 to 998, which makes 1000 / 3 = 333; the other 667
  // are writes, so eight threads leave 5336 rows.
  const int writes_per_thread = kCalls - kCalls / 3;
  EXPECT_EQ(host.ok("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"},
                                              {"query", "SELECT COUNT(*) AS count FROM books"},
                                              {"values", Json::array()}})[0]["count"],
            kThreads * writes_per_thread);
}

// What came back from calls sent without waiting: faults, and per database the call numbers in answer order.
struct Answers {
  // Guards both fields below, as callbacks may run at the same time; the test itself reads them
  // without it, after `wait_idle`.
  std::mutex mutex;
  std::vector<std::string> faults;
  std::map<std::string, std::vector<int>> order;
};

// Call `i` to `db`: every 50th a count of the rows, which must equal the inserts sent before it; else an insert.
void send_numbered_call(HostFixture& host, Answers& answers, const std::string& db, int i, int inserts_before) {
  const bool read = i % 50 == 49;
  Json args{{"db", db}, {"values", read ? Json::array() : Json::array({i})}};
  args["query"] = read ? "SELECT COUNT(*) AS n FROM log" : "INSERT INTO log (seq) VALUES ($1)";
  // All but `answers` is captured by value, since this function can return before the answer
  // comes; `answers` itself has to outlive the call.
  host.core->bridge().invoke(
      leafmark::CommandRequest{
          read ? "plugin:sql|select" : "plugin:sql|execute", args, {"main", "main", leafmark::test::kLocalOrigin}},
      [&answers, i, db, read, inserts_before](leafmark::Result<leafmark::Answer> result) {
        const std::lock_guard lock(answers.mutex);
        answers.order[db].push_back(i);
        if (!result) {
          answers.faults.push_back(result.message());
          return;
        }
        const Json rows = std::move(result).value().value();
        // `read` is tested first: an insert's answer has no row with a column `n`.
        if (read && rows[0]["n"] != inserts_before) {
          answers.faults.push_back("call " + std::to_string(i) + " saw " + rows[0]["n"].dump() + " rows, not " +
                                   std::to_string(inserts_before));
        }
      });
}

// The inserted call numbers in the order the rows were written: all of them, ascending.
void expect_stored_in_order(HostFixture& host, const std::string& db, int inserts) {
  std::vector<int> stored;
  // With no deletes and no integer primary key, SQLite gives each new row a rowid one above the
  // largest, so ordering by rowid is ordering by time of writing.
  for (const auto& row :
       host.ok("plugin:sql|select",
               Json{{"db", db}, {"query", "SELECT seq FROM log ORDER BY rowid"}, {"values", Json::array()}})) {
    stored.push_back(row["seq"].get<int>());
  }
  EXPECT_EQ(static_cast<int>(stored.size()), inserts) << db;
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end())) << db << ": a later write overtook an earlier one";
}

// Two databases, thousands of calls sent without waiting: each database runs them in arrival order, so a
// later write never overtakes an earlier one and a read sees exactly the writes sent before it (a read's
// answer may come after those of later writes).
TEST(SqlConcurrency, CallsToOneDatabaseRunInArrivalOrder) {
  HostFixture host;
  const std::vector<std::string> databases{"sqlite:leafmark.db", "sqlite:other.db"};
  for (const auto& db : databases) {
    host.ok("plugin:sql|load", Json{{"db", db}});
    host.ok("plugin:sql|execute",
            Json{{"db", db}, {"query", "CREATE TABLE log (seq INTEGER NOT NULL)"}, {"values", Json::array()}});
  }
  constexpr int kCalls = 3000;
  // Declared after `host` and so destroyed before it, which is why all callbacks must be done by
  // the `wait_idle` below.
  Answers answers;
  std::map<std::string, int> inserts_sent;
  for (int i = 0; i < kCalls; ++i) {
    const auto& db = databases[static_cast<std::size_t>(i) % databases.size()];
    // The count is passed on before this call is added to it. Call 49, the first read, goes to
    // `sqlite:other.db` and expects 24 rows, from the odd calls 1 to 47.
    send_numbered_call(host, answers, db, i, inserts_sent[db]);
    if (i % 50 != 49) ++inserts_sent[db];
  }
  host.core->bridge().wait_idle();
  // The message is built only when the check fails, so `front()` is not called on an empty list.
  EXPECT_TRUE(answers.faults.empty()) << answers.faults.size() << " faults, first: " << answers.faults.front();
  for (const auto& db : databases) {
    const auto& order = answers.order[db];
    EXPECT_EQ(order.size(), kCalls / databases.size()) << db;
    std::vector<int> writes;
    std::copy_if(order.begin(), order.end(), std::back_inserter(writes), [](int i) { return i % 50 != 49; });
    EXPECT_TRUE(std::is_sorted(writes.begin(), writes.end())) << db << " answered writes out of order";
    // That is 1500 inserts for the first database and 1440 for the second, whose other 60 calls
    // were reads.
    expect_stored_in_order(host, db, inserts_sent[db]);
  }
}

// A long read holds the database's order only until its snapshot is fixed: writes sent after it run and
// answer while it reads, it does not see them, and a read sent after them does.
TEST(SqlConcurrency, ALongReadLetsLaterWritesRunWithoutSeeingThem) {
  HostFixture host;
  const Json db = "sqlite:leafmark.db";
  host.ok("plugin:sql|execute",
          Json{{"db", db}, {"query", "CREATE TABLE log (seq INTEGER NOT NULL)"}, {"values", Json::array()}});
  host.ok("plugin:sql|execute",
          Json{{"db", db}, {"query", "INSERT INTO log (seq) VALUES (1)"}, {"values", Json::array()}});
  std::promise<leafmark::Result<Json>> long_read;
  auto long_rows = long_read.get_future();
  // Counting a few million generated numbers first, then the log's rows.
  host.core->bridge().invoke(
      leafmark::CommandRequest{
          "plugin:sql|select",
          Json{{"db", db},
               {"query",
                "SELECT (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) "
                "SELECT COUNT(*) FROM n) AS counted, (SELECT COUNT(*) FROM log) AS logged"},
               {"values", Json::array()}},
          {"main", "main", leafmark::test::kLocalOrigin}},
      [&long_read](leafmark::Result<leafmark::Answer> result) {
        // Errors travel through the promise too, so a failed read shows up at the ASSERT below.
        long_read.set_value(result ? leafmark::Result<Json>(std::move(result).value().value())
                                   : leafmark::Result<Json>(result.error()));
      });
  host.ok("plugin:sql|execute",
          Json{{"db", db}, {"query", "INSERT INTO log (seq) VALUES (2)"}, {"values", Json::array()}});
  // A wait of zero only asks whether the answer is there. `host.ok` has returned, so the insert is
  // finished; the check relies on counting three million numbers taking longer than that insert.
  EXPECT_EQ(long_rows.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the write waited for the read that was sent before it";
  EXPECT_EQ(host.ok("plugin:sql|select",
                    Json{{"db", db}, {"query", "SELECT COUNT(*) AS n FROM log"}, {"values", Json::array()}})[0]["n"],
            2);
  const auto rows = long_rows.get();
  ASSERT_TRUE(rows) << rows.message();
  EXPECT_EQ((*rows)[0]["counted"], 3000000);
  // Just the row inserted before the read was sent; the second one was written while it was still
  // counting.
  EXPECT_EQ((*rows)[0]["logged"], 1);
  // Its connection came back out of its transaction: the next reads and writes on the pool see the latest rows.
  for (int i = 0; i < 12; ++i) {
    host.ok("plugin:sql|execute",
            Json{{"db", db}, {"query", "INSERT INTO log (seq) VALUES (3)"}, {"values", Json::array()}});
  }
  // Rows 1 and 2 and the twelve added by the loop.
  EXPECT_EQ(host.ok("plugin:sql|select",
                    Json{{"db", db}, {"query", "SELECT COUNT(*) AS n FROM log"}, {"values", Json::array()}})[0]["n"],
            14);
}

}  // namespace

namespace {

TEST(SqlPool, AnAcquireThatFindsNoConnectionWithinTheTimeoutFails) {
  leafmark::test::TempDir dir;
  auto pool = leafmark::sql::Pool::open(dir.path() / "pool.db", {1, std::chrono::milliseconds(50)});
  ASSERT_TRUE(pool);
  // `held` stays in scope to keep the pool's one connection taken; declared after `pool`, it is
  // also given up before the pool goes.
  auto held = (*pool)->acquire();
  ASSERT_TRUE(held);
  auto second = (*pool)->acquire();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.message(), "pool timed out while waiting for an open connection");
}

TEST(SqlPool, AWriterWaitsForALockHeldElsewhereWithinTheBusyTimeout) {
  HostFixture host;
  host.ok("plugin:sql|execute",
          Json{{"db", "sqlite:leafmark.db"}, {"query", "CREATE TABLE t (x)"}, {"values", Json::array()}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((host.dir.path() / "leafmark.db").c_str(), &other), SQLITE_OK);
  const leafmark::sql::DatabaseHandle owner(other);
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT in the thread
  // below. Asserting before that thread starts means an early return leaves no thread unjoined.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  // 300 milliseconds is well inside the busy timeout of 5000 that the host's connections report,
  // so the host's insert has time to wait and then succeed.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  const auto answer =
      host.call("plugin:sql|execute",
                Json{{"db", "sqlite:leafmark.db"}, {"query", "INSERT INTO t VALUES (2)"}, {"values", Json::array()}});
  // Joined before any check, since destroying a thread that is still joinable ends the program.
  release.join();
  EXPECT_TRUE(answer) << (answer ? "" : answer.message());
  EXPECT_EQ(host.ok("plugin:sql|select", Json{{"db", "sqlite:leafmark.db"},
                                              {"query", "SELECT COUNT(*) AS n FROM t"},
                                              {"values", Json::array()}})[0]["n"],
            2);
}

}  // namespace
namespace {

// Reads sent together, each past its lane on a connection of its own, keep the values they were sent with
// (bound in place, which must outlive the call's arguments) and see the write sent before them.
TEST(SqlConcurrency, ReadsInFlightTogetherKeepTheirValuesAndSeeTheWriteBeforeThem) {
  HostFixture host;
  const Json db = "sqlite:leafmark.db";
  host.ok("plugin:sql|execute",
          Json{{"db", db},
               {"query", "CREATE TABLE metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"},
               {"values", Json::array()}});
  std::vector<std::string> faults;
  // Each round overwrites the three values with its own number: in round 7 key `a` must read `a7`,
  // while `a6` would mean a missed write and `b7` a mixed-up key.
  for (int round = 0; round < 200; ++round) {
    for (const std::string key : {"a", "b", "c"}) {
      host.ok("plugin:sql|execute", Json{{"db", db},
                                         {"query", "INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)"},
                                         {"values", Json::array({key, key + std::to_string(round)})}});
    }
    std::vector<std::pair<std::string, std::future<leafmark::Result<Json>>>> reads;
    for (const std::string key : {"c", "a", "b", "a"}) {
      // Shared so that the callback keeps the promise alive itself; this loop's own pointer is
      // gone after the iteration.
      auto promise = std::make_shared<std::promise<leafmark::Result<Json>>>();
      reads.emplace_back(key, promise->get_future());
      host.core->bridge().invoke(
          leafmark::CommandRequest{
              "plugin:sql|select",
              Json{{"db", db}, {"query", "SELECT value FROM metadata WHERE key = $1"}, {"values", Json::array({key})}},
              {"main", "main", leafmark::test::kLocalOrigin}},
          [promise](leafmark::Result<leafmark::Answer> result) {
            promise->set_value(result ? leafmark::Result<Json>(std::move(result).value().value())
                                      : leafmark::Result<Json>(result.error()));
          });
    }
    for (auto& [key, read] : reads) {
      // Blocks until that read is answered, so none is still in flight when the next round writes.
      const auto rows = read.get();
      const Json expected = Json::array({Json{{"value", key + std::to_string(round)}}});
      if (!rows || *rows != expected)
        faults.push_back(key + " in round " + std::to_string(round) + ": " + (rows ? rows->dump() : rows.message()));
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " reads went wrong, first: " << faults.front();
}

}  // namespace
