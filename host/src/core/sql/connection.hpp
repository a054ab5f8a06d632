// One SQLite connection with the host's settings, its prepared-statement cache, value binding and row values.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace leafmark::sql {

inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr std::size_t kStatementCacheCapacity = 100;

struct ConnectionCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// "error returned from database: (code: N) message" for the connection's last error; the one place that text is built.
Error database_error(sqlite3* db);
/// The same for `code`; without a connection the message is SQLite's text for the code.
Error database_error(sqlite3* db, int code);

/// What `execute` answers: rows affected and the last inserted row id.
struct ExecuteOutcome {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

/// Keeps up to `capacity` prepared statement lists keyed by their SQL text, dropping the least recently used.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

  /// The statements of `sql` (one per statement in the text), or null when not cached.
  std::vector<StatementHandle>* find(const std::string& sql);
  std::vector<StatementHandle>& insert(const std::string& sql, std::vector<StatementHandle> statements);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  void clear();

 private:
  using Entry = std::pair<std::string, std::vector<StatementHandle>>;
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

class Connection {
 public:
  /// Opens (creating when missing) the file with foreign keys on, the busy timeout, extended result codes,
  /// the authorizer that refuses ATTACH, DETACH and extension loading, and synchronous=NORMAL when the
  /// file is in WAL mode.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& path);

  /// Runs every statement of `sql` once with `values` bound.
  Result<ExecuteOutcome> execute(const std::string& sql, const Json& values);
  /// Runs every statement of `sql` and answers all rows as objects keyed by column name.
  Result<Json> select(const std::string& sql, const Json& values);
  /// The same rows written out as the JSON text of `select`'s answer.
  Result<std::string> select_text(const std::string& sql, const Json& values);
  /// When `sql` is one SELECT that writes nothing and the file is in WAL mode: opens a read transaction,
  /// fixes its snapshot and binds `values`, answering true; `read_pinned` then reads the rows, which no
  /// statement run after this one on another connection can change. Otherwise false, with nothing done.
  Result<bool> pin_read(const std::string& sql, const Json& values);
  /// The rows of the pinned read as `select_text` writes them; ends its transaction.
  Result<std::string> read_pinned();

  /// The file's journal mode as SQLite names it ("wal", "delete", ...).
  Result<std::string> journal_mode();
  [[nodiscard]] std::size_t cached_statements() const { return cache_.size(); }
  [[nodiscard]] sqlite3* raw() const { return db_.get(); }

 private:
  explicit Connection(DatabaseHandle db) : db_(std::move(db)), cache_(kStatementCacheCapacity) {}
  Result<std::vector<StatementHandle>*> prepare(const std::string& sql);
  using RowHandler = std::function<void(sqlite3_stmt*)>;
  Result<void> run(const std::string& sql, const Json& values, const RowHandler& on_row);
  Result<void> step_rows(sqlite3_stmt* statement, const RowHandler& on_row);
  Result<void> configure();

  DatabaseHandle db_;
  bool wal_ = false;
  sqlite3_stmt* pinned_ = nullptr;  // the read `pin_read` began, owned by the cache
  StatementCache cache_;            // declared after db_: statements are finalized before the connection closes
};

/// Creates a new database file in WAL journal mode (the folder must exist); an existing file is left as it is.
Result<void> create_wal_file_if_missing(const std::filesystem::path& path);

}  // namespace leafmark::sql
