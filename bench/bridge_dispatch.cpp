// Benchmark: 10,000 "INSERT OR REPLACE INTO books" of about 2 KB of JSON through the command bridge (request
// text parsed, permission check, worker task, SQL service) against the same statements through SQLite's C API
// with the same connection settings, in the same run. Prints the per-call cost of each (median and spread of
// seven rounds) and the ratio.

#include "core/context.hpp"
#include "core/host_core.hpp"
#include "core/sql/connection.hpp"
#include "platform/linux_update/installer_hand_off.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using leafmark::Json;
using Clock = std::chrono::steady_clock;

// The number of books and of idle calls, and the divisor of the per-call figures, so the book list
// must hold exactly this many entries for those figures to be true.
constexpr int kCalls = 10000;
constexpr const char* kInsert = "INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)";
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS books (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)";

struct Book {
  std::string id;
  std::string data;
  std::string updated_at;
};

// Every id is different, so on a fresh file each INSERT OR REPLACE adds a row and replaces none.
// The texts are made once, before any clock runs.
std::vector<Book> make_books() {
  std::vector<Book> books;
  books.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    Json book{{"id", "book-" + std::to_string(i)},
              {"title", "A Title Of Moderate Length Number " + std::to_string(i)},
              {"author", "Some Author"},
              {"status", "read"},
              {"tags", Json::array({"fiction", "favourites", "2024"})},
              {"updatedAt", "2024-05-01T10:00:00.000Z"}};
    // The filler makes up most of each record's size. Its letter cycles through the alphabet with
    // the index: book 27 gets 'b', since 27 % 26 is 1.
    book["description"] = std::string(1800, static_cast<char>('a' + i % 26));
    books.push_back({book["id"].get<std::string>(), book.dump(), "2024-05-01T10:00:00.000Z"});
  }
  return books;
}

// The host core needs a process control to be created; this one refuses both requests, so no
// command can end or restart the benchmark through it.
class NoProcess final : public leafmark::ProcessControl {
 public:
  leafmark::Result<void> exit(int) override { return leafmark::make_error("not in the benchmark"); }
  leafmark::Result<void> restart() override { return leafmark::make_error("not in the benchmark"); }
};

// The middle figure: the same statements given straight to the SQL service, with no bridge,
// request text or worker task. Opening the database and creating the table come before the clock
// starts.
double through_service(const std::filesystem::path& dir, const std::vector<Book>& books) {
  leafmark::sql::SqlService service(dir, {{"sqlite:service.db"}});
  if (!service.start() || !service.execute("sqlite:service.db", kCreate, Json::array())) std::exit(1);
  const auto start = Clock::now();
  for (const auto& book : books) {
    // The list of values is built inside the timed loop, so its cost belongs to the service's
    // figure.
    if (!service.execute("sqlite:service.db", kInsert, Json::array({book.id, book.data, book.updated_at})))
      std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs three passes over one host core: idle calls, one write at a time, then overlapped writes.
// Only the time of the second is returned, in seconds; the other two are just printed.
double through_bridge(const std::filesystem::path& dir, const std::vector<Book>& books) {
  NoProcess process;
  leafmark::BridgeOptions options;
  options.local_origin = "leafmark://app";
  // A value that is not a number makes std::stoul throw, which ends the benchmark; with the
  // variable unset, the bridge options keep their default.
  if (const char* threads = std::getenv("BENCH_WORKERS")) options.worker_threads = std::stoul(threads);
  const auto context = leafmark::build_generated_context({});
  auto core = leafmark::HostCore::create(context, {dir}, std::move(options), process,
                                         leafmark::linux_update::installer_hand_off());
  if (!core || !(*core)->start()) {
    std::fprintf(stderr, "host core did not start\n");
    std::exit(1);
  }
  auto& bridge = (*core)->bridge();
  // The origin has to equal options.local_origin, since the bridge compares the two to decide
  // whether the caller is local.
  const leafmark::Caller caller{"main", "main", "leafmark://app"};
  if (!bridge.call({"plugin:sql|execute",
                    Json{{"db", "sqlite:leafmark.db"}, {"query", kCreate}, {"values", Json::array()}}, caller})) {
    std::exit(1);
  }
  // The request texts are written before the clock starts but parsed inside the timed loops, as
  // the host has to parse what a page sends.
  std::vector<std::string> requests;
  requests.reserve(books.size());
  for (const auto& book : books) {
    requests.push_back(Json{{"db", "sqlite:leafmark.db"},
                            {"query", kInsert},
                            {"values", Json::array({book.id, book.data, book.updated_at})}}
                           .dump());
  }
  // The pure cost of a worker-task round trip, with a command that does nothing.
  const auto idle_start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    // Here an error is the expected answer, because no database of that name was opened; a success
    // stops the benchmark.
    if (bridge.call({"plugin:sql|close", Json{{"db", "sqlite:none.db"}}, caller})) std::exit(1);
  }
  std::printf("  empty worker round trip: %.2f us/call\n",
              std::chrono::duration<double>(Clock::now() - idle_start).count() / kCalls * 1e6);
  const auto start = Clock::now();
  for (const auto& text : requests) {
    auto answer = bridge.call({"plugin:sql|execute", Json::parse(text), caller});
    if (!answer) {
      std::fprintf(stderr, "bridge call failed: %s\n", answer.message().c_str());
      std::exit(1);
    }
  }
  // Taken before the overlapped pass, so that pass does not count in the returned time.
  const double sequential = std::chrono::duration<double>(Clock::now() - start).count();

  // The same writes with eight calls in flight at once, as several page operations interleave.
  std::mutex mutex;
  std::condition_variable answered;
  int in_flight = 0;
  const auto overlapped_start = Clock::now();
  // The table already holds these ids from the sequential pass, so every statement here replaces a
  // row instead of adding one.
  for (const auto& text : requests) {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return in_flight < 8; });
    // Counted before the call goes out, since its answer may arrive before invoke returns. The
    // lock is released first because the reply takes the same mutex, and a reply given on this
    // thread would otherwise deadlock.
    ++in_flight;
    lock.unlock();
    bridge.invoke({"plugin:sql|execute", Json::parse(text), caller},
                  [&](const leafmark::Result<leafmark::Answer>& answer) {
                    if (!answer) std::exit(1);
                    // Notifying under the lock keeps the final wait from seeing zero, and this
                    // function from destroying the condition variable, while the notification is
                    // still under way.
                    const std::lock_guard done(mutex);
                    --in_flight;
                    answered.notify_one();
                  });
  }
  std::unique_lock lock(mutex);
  // The replies refer to this function's locals, so it may not return before the last one has run.
  answered.wait(lock, [&] { return in_flight == 0; });
  std::printf("  bridge, 8 calls in flight: %.0f calls/s\n",
              kCalls / std::chrono::duration<double>(Clock::now() - overlapped_start).count());
  return sequential;
}

// The baseline: one connection and one prepared statement on the calling thread. No transaction is
// opened, so each step commits its own row.
double through_c_api(const std::filesystem::path& dir, const std::vector<Book>& books) {
  const auto path = dir / "direct.db";
  if (!leafmark::sql::create_wal_file_if_missing(path)) std::exit(1);
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE the open fails on a missing file, so the file has to be created
  // first. NOMUTEX suits a connection that a single thread uses.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    std::exit(1);
  // Declared before the statement's handle and so destroyed after it: SQLite wants statements
  // finalized before their connection closes.
  const leafmark::sql::DatabaseHandle handle(db);
  sqlite3_busy_timeout(db, leafmark::sql::kBusyTimeoutMs);
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_stmt* raw = nullptr;
  // Prepared once, outside the clock, so the loop measures binding, stepping and resetting but no
  // SQL parsing.
  if (sqlite3_prepare_v3(db, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) std::exit(1);
  const leafmark::sql::StatementHandle statement(raw);
  const auto start = Clock::now();
  for (const auto& book : books) {
    // SQLITE_TRANSIENT makes SQLite copy each text during the bind, so the baseline pays for that
    // copy too.
    sqlite3_bind_text(raw, 1, book.id.data(), static_cast<int>(book.id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, book.data.data(), static_cast<int>(book.data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 3, book.updated_at.data(), static_cast<int>(book.updated_at.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE) {
      std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    // A stepped statement refuses new bindings until it is reset; clearing the bindings then drops
    // the copied texts.
    sqlite3_reset(raw);
    sqlite3_clear_bindings(raw);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy because it sorts. An odd count gives the middle element, index 3 of seven; an even
// count gives the mean of the two middle ones. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "median [min–max]" of per-call microseconds.
std::string spread_us(const std::vector<double>& seconds) {
  std::vector<double> us;
  // Turns a round's total seconds into microseconds per call: 0.5 s over 10,000 calls is 50 us.
  for (const double s : seconds) us.push_back(s / kCalls * 1e6);
  char text[96];
  std::snprintf(text, sizeof text, "%.1f us [%.1f–%.1f]", median(us), *std::min_element(us.begin(), us.end()),
                *std::max_element(us.begin(), us.end()));
  return text;
}

}  // namespace

int main() {
  const auto books = make_books();
  // Rounds of the three ways back to back, each on fresh files; the figures are medians with their spread,
  // and the ratio is the median of each round's own ratio: the machine is shared and busy.
  constexpr int kRounds = 7;
  std::vector<double> direct;
  std::vector<double> service;
  std::vector<double> bridged;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    // The process id and the round number keep the folders of parallel runs and of successive
    // rounds apart.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("leafmark-bench-" + std::to_string(::getpid()) + "-" + std::to_string(round));
    std::filesystem::create_directories(dir);
    direct.push_back(through_c_api(dir, books));
    service.push_back(through_service(dir, books));
    bridged.push_back(through_bridge(dir, books));
    // Both values were pushed in this round, so the ratio compares runs made close together: 0.9 s
    // against 0.6 s gives 1.5.
    ratios.push_back(bridged.back() / direct.back());
    std::filesystem::remove_all(dir);
  }
  std::printf("statements: %d x INSERT OR REPLACE INTO books, %zu bytes of JSON each, %d rounds\n", kCalls,
              books.front().data.size(), kRounds);
  std::printf("SQLite C API: %s per call\n", spread_us(direct).c_str());
  std::printf("SQL service:  %s per call\n", spread_us(service).c_str());
  std::printf("bridge:       %s per call\n", spread_us(bridged).c_str());
  std::printf("one SQL execute through the bridge vs the C API: ratio %.2f [%.2f–%.2f] (goal <= 1.5)\n", median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
