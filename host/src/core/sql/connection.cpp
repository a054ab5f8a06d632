/*
 * Runs the page's SQL on one SQLite connection. A text is compiled into its statements, or found
 * compiled in StatementCache, and then each statement is bound, stepped and reset in turn, with a
 * callback collecting the rows. open hands a connection out only after configure has succeeded. A
 * read can also be split in two: pin_read fixes the snapshot, and read_pinned later fetches the
 * rows as they stood then.
 */
#include "core/sql/connection.hpp"

#include "core/sql/checked_json.hpp"
#include "core/sql/row_text.hpp"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

namespace leafmark::sql {
namespace {

// A missing file is created. SQLITE_OPEN_NOMUTEX leaves out SQLite's own lock on the connection,
// so callers must not use one connection from two threads at once.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Refuses what the page has no business doing: reaching other files through ATTACH/DETACH, and loading
// native code through load_extension().
int authorize(void* /*unused*/, int action, const char* /*first*/, const char* second, const char* /*database*/,
              const char* /*trigger*/) {
  // SQLite asks this while it compiles, so a refused statement fails in prepare, before anything
  // of the text has run.
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (action == SQLITE_FUNCTION && second != nullptr && sqlite3_stricmp(second, "load_extension") == 0) {
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

// Resets a statement and clears its bindings when the step loop ends, however it ends.
class ResetGuard {
 public:
  explicit ResetGuard(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetGuard() {
    // The reset ends the statement's read and lets it be bound again. Clearing drops the pointers
    // to texts bound in place, which the caller may free after the run. A step's error has been
    // reported by then, so the results are ignored.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Tells prepare that no statement is left, as after the semicolon in "SELECT 1; -- done". An
// unclosed comment counts as reaching to the end.
bool only_whitespace_or_comments(const char* text) {
  for (const char* p = text; *p != '\0';) {
    if (std::isspace(static_cast<unsigned char>(*p)) != 0 || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (end == nullptr) return true;
      p = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// Whether `sql` begins with the word SELECT (a query whose words the page chose: no comment before it).
bool starts_with_select(const char* sql) {
  while (*sql != '\0' && std::isspace(static_cast<unsigned char>(*sql)) != 0) ++sql;
  constexpr std::string_view kWord = "select";
  for (const char letter : kWord) {
    if (std::tolower(static_cast<unsigned char>(*sql)) != letter) return false;
    ++sql;
  }
  // The word must end here: "select*" and "select(1)" pass, "selected" and "select_x" do not.
  return std::isalnum(static_cast<unsigned char>(*sql)) == 0 && *sql != '_';
}

Error bind_error(std::string message) { return make_error("error binding values: " + std::move(message)); }

Result<void> check_bind(sqlite3* db, int code) {
  if (code == SQLITE_OK) return {};
  return database_error(db, code);
}

Result<void> bind_value(sqlite3* db, sqlite3_stmt* statement, int index, const Json& value) {
  if (value.is_null()) return check_bind(db, sqlite3_bind_null(statement, index));
  if (value.is_string()) {
    // Bound in place: the value outlives the statement's run, whose bindings are cleared when it ends, so
    // a large text is not copied once more.
    const auto& text = value.get_ref<const std::string&>();
    return check_bind(db, sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
  // Numbers go in as floating-point values; a column of INTEGER affinity stores 5.0 as 5.
  if (value.is_number()) return check_bind(db, sqlite3_bind_double(statement, index, value.get<double>()));
  const std::string text = to_json_text(value);
  // Booleans, arrays and objects are bound as their JSON text. SQLITE_TRANSIENT makes SQLite copy
  // it, because text is gone when this returns.
  return check_bind(db, sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// Binds values in order: "$N" and "?N" take the N-th value, a bare "?" the value of its own position.
Result<void> bind_values(sqlite3* db, sqlite3_stmt* statement, const Json& values) {
  // The count is the highest parameter number. For "?3" alone it is 3, and the nameless slots 1
  // and 2 are bound too, so three values are needed.
  const int count = sqlite3_bind_parameter_count(statement);
  for (int i = 1; i <= count; ++i) {
    auto position = static_cast<std::size_t>(i - 1);
    if (const char* name = sqlite3_bind_parameter_name(statement, i)) {
      const std::string_view text(name);
      if (text.empty() || (text[0] != '$' && text[0] != '?')) {
        return bind_error("unsupported SQL parameter format: " + std::string(text));
      }
      std::size_t number = 0;
      const auto digits = text.substr(1);
      const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      // The rest must be digits only, counting from 1: "$2" gives position 1, while "$0", "$x" and
      // "$1a" are refused.
      if (code != std::errc() || end != digits.data() + digits.size() || number == 0) {
        return bind_error("unsupported SQL parameter format: " + std::string(text));
      }
      position = number - 1;
    }
    // Too few values is an error; surplus ones are ignored.
    if (position >= values.size()) {
      return bind_error("wrong number of parameters, parameter " + std::to_string(position + 1) +
                        " requested but have only " + std::to_string(values.size()));
    }
    if (auto bound = bind_value(db, statement, i, values[position]); !bound) return bound;
  }
  return {};
}

Json column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SQLite hands text as unsigned char
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length is asked for after the text, so that it belongs to the converted form; it also
      // keeps zero bytes inside the text.
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      // A blob becomes a list of its bytes: x'01FF' gives [1, 255], and an empty one gives [].
      Json list = Json::array();
      for (std::size_t i = 0; i < size; ++i) list.push_back(bytes[i]);
      return list;
    }
    default:
      return nullptr;
  }
}

Json row_object(sqlite3_stmt* statement) {
  Json row = Json::object();
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    // Columns of the same name share one key, so the last of them wins unless the SQL gives them
    // aliases.
    row[name != nullptr ? name : ""] = column_value(statement, i);
  }
  return row;
}

}  // namespace

Error database_error(sqlite3* db) { return database_error(db, sqlite3_extended_errcode(db)); }

Error database_error(sqlite3* db, int code) {
  // With a connection the message is specific, such as "UNIQUE constraint failed: t.a"; without
  // one, only the general text for the code is to be had.
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return make_error("error returned from database: (code: " + std::to_string(code) + ") " +
                    (message != nullptr ? message : sqlite3_errstr(code)));
}

std::vector<StatementHandle>* StatementCache::find(const std::string& sql) {
  const auto found = index_.find(sql);
  if (found == index_.end()) return nullptr;
  // Moves the entry to the front, the most recently used end, without invalidating iterators, so
  // index_ stays right.
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->second;
}

// Call it only after find has missed, or the text gets a second entry. With a capacity of 2 and
// entries B, A, adding C drops A and leaves C, B. A capacity of 0 still keeps the newest entry,
// because the returned reference points into it.
std::vector<StatementHandle>& StatementCache::insert(const std::string& sql, std::vector<StatementHandle> statements) {
  if (capacity_ == 0) clear();
  while (!entries_.empty() && entries_.size() >= capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(sql, std::move(statements));
  index_[sql] = entries_.begin();
  return entries_.front().second;
}

void StatementCache::clear() {
  index_.clear();
  entries_.clear();
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  // SQLite may hand out a handle even when opening fails; owning it at once gets it closed on that
  // path too.
  DatabaseHandle db(raw);
  if (code != SQLITE_OK) return database_error(db.get(), db ? sqlite3_extended_errcode(db.get()) : code);
  std::unique_ptr<Connection> connection(new Connection(std::move(db)));
  if (auto configured = connection->configure(); !configured) return configured.error();
  return connection;
}

Result<void> Connection::configure() {
  sqlite3* db = db_.get();
  if (const int code = sqlite3_extended_result_codes(db, 1); code != SQLITE_OK) return database_error(db, code);
  if (const int code = sqlite3_busy_timeout(db, kBusyTimeoutMs); code != SQLITE_OK) return database_error(db, code);
  // The next call turns off loading through SQLite's C interface; authorize refuses the SQL
  // function.
  int unused = 0;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): sqlite3_db_config is SQLite's only way to set this
  if (const int code = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused); code != SQLITE_OK) {
    return database_error(db, code);
  }
  if (const int code = add_checked_json(db); code != SQLITE_OK) return database_error(db, code);
  if (auto done = execute("PRAGMA foreign_keys = ON", Json::array()); !done) return done.error();
  auto mode = journal_mode();
  if (!mode) return mode.error();
  // The mode is only read here, not set. wal_ also decides whether pin_read may pin.
  wal_ = *mode == "wal";
  if (wal_) {
    if (auto done = execute("PRAGMA synchronous = NORMAL", Json::array()); !done) return done.error();
  }
  if (const int code = sqlite3_set_authorizer(db, authorize, nullptr); code != SQLITE_OK) {
    return database_error(db, code);
  }
  cache_.clear();  // the set-up pragmas need no cache room
  return {};
}

Result<std::string> Connection::journal_mode() {
  auto rows = select("PRAGMA journal_mode", Json::array());
  if (!rows) return rows.error();
  if (rows->empty() || !rows->front().begin()->is_string()) return make_error("journal mode could not be read");
  return rows->front().begin()->get<std::string>();
}

// The pointer returned goes into the cache and holds until that entry is dropped. Every statement
// is compiled before the first one runs, so a text cannot create a table and use it in a later
// statement.
Result<std::vector<StatementHandle>*> Connection::prepare(const std::string& sql) {
  if (auto* cached = cache_.find(sql)) return cached;
  std::vector<StatementHandle> statements;
  const char* tail = sql.c_str();
  const char* const end = sql.c_str() + sql.size();
  while (tail < end && !only_whitespace_or_comments(tail)) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    const int code =
        sqlite3_prepare_v3(db_.get(), tail, static_cast<int>(end - tail), SQLITE_PREPARE_PERSISTENT, &raw, &next);
    StatementHandle statement(raw);
    if (code != SQLITE_OK) return database_error(db_.get(), code);
    if (statement) statements.push_back(std::move(statement));
    // Without progress the loop would compile the same text again and again.
    if (next == nullptr || next <= tail) break;
    tail = next;
  }
  return &cache_.insert(sql, std::move(statements));
}

Result<void> Connection::run(const std::string& sql, const Json& values, const RowHandler& on_row) {
  auto statements = prepare(sql);
  if (!statements) return statements.error();
  for (const auto& handle : **statements) {
    sqlite3_stmt* statement = handle.get();
    // Set up before binding, so values bound before a failure are cleared too. Each statement is
    // bound from the full list, so its first bare "?" takes the first value again.
    const ResetGuard reset(statement);
    if (auto bound = bind_values(db_.get(), statement, values); !bound) return bound;
    if (auto stepped = step_rows(statement, on_row); !stepped) return stepped;
  }
  return {};
}

Result<void> Connection::step_rows(sqlite3_stmt* statement, const RowHandler& on_row) {
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) return {};
    if (code != SQLITE_ROW) return database_error(db_.get(), code);
    if (on_row) on_row(statement);
  }
}

Result<ExecuteOutcome> Connection::execute(const std::string& sql, const Json& values) {
  // The counter runs for the connection's whole life, so the difference is this call's share: from
  // 10 to 13 is 3 changes, triggers' changes included. The row id is the connection's latest
  // insert, which may predate this call.
  const auto before = sqlite3_total_changes64(db_.get());
  if (auto done = run(sql, values, {}); !done) return done.error();
  return ExecuteOutcome{sqlite3_total_changes64(db_.get()) - before, sqlite3_last_insert_rowid(db_.get())};
}

Result<Json> Connection::select(const std::string& sql, const Json& values) {
  Json rows = Json::array();
  if (auto done = run(sql, values, [&rows](sqlite3_stmt* statement) { rows.push_back(row_object(statement)); });
      !done) {
    return done.error();
  }
  return rows;
}

Result<std::string> Connection::select_text(const std::string& sql, const Json& values) {
  RowText rows;
  if (auto done = run(sql, values, [&rows](sqlite3_stmt* statement) { rows.add_row(statement); }); !done) {
    return done.error();
  }
  return std::move(rows).finish();
}

Result<bool> Connection::pin_read(const std::string& sql, const Json& values) {
  // False means that nothing was pinned or begun. A pin needs WAL, where a reader's snapshot does
  // not hold up writers, and no open transaction, because BEGIN cannot nest.
  if (!wal_ || pinned_ != nullptr || sqlite3_get_autocommit(db_.get()) == 0) return false;
  auto statements = prepare(sql);
  if (!statements) return statements.error();
  if ((*statements)->size() != 1) return false;
  sqlite3_stmt* statement = (*statements)->front().get();
  // Only a single read-only SELECT qualifies; a query that opens with WITH fails the first-word
  // test and is not pinned.
  if (sqlite3_stmt_readonly(statement) == 0 || sqlite3_column_count(statement) == 0 ||
      !starts_with_select(sqlite3_sql(statement))) {
    return false;
  }
  // Texts are bound in place and stay bound after this returns, so values must live until
  // read_pinned has run. Binding before BEGIN leaves no transaction to undo if it fails.
  if (auto bound = bind_values(db_.get(), statement, values); !bound) {
    sqlite3_clear_bindings(statement);
    return bound.error();
  }
  // A read transaction takes its snapshot at its first read, not at BEGIN.
  auto begun = execute("BEGIN", Json::array());
  if (begun) begun = execute("SELECT 1 FROM sqlite_schema LIMIT 1", Json::array());
  if (!begun) {
    sqlite3_clear_bindings(statement);
    // Needed when BEGIN worked but the read after it failed; autocommit is off while a transaction
    // is open.
    if (sqlite3_get_autocommit(db_.get()) == 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return begun.error();
  }
  // A plain pointer to a statement the cache owns, so its entry has to stay cached until
  // read_pinned has run.
  pinned_ = statement;
  return true;
}

Result<std::string> Connection::read_pinned() {
  // The pin is taken off first, so a failed read does not leave it behind.
  sqlite3_stmt* statement = std::exchange(pinned_, nullptr);
  if (statement == nullptr) return make_error("no read is pinned on this connection");
  RowText rows;
  Result<void> stepped;
  {
    // The block ends before COMMIT so that the statement is reset by then; one still mid-read
    // would keep the snapshot open. A step's error waits in stepped until the transaction is over.
    const ResetGuard reset(statement);
    stepped = step_rows(statement, [&rows](sqlite3_stmt* row) { rows.add_row(row); });
  }
  // A read transaction has nothing to keep: a failed COMMIT still leaves the connection out of it.
  if (auto ended = execute("COMMIT", Json::array()); !ended || sqlite3_get_autocommit(db_.get()) == 0) {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  if (!stepped) return stepped.error();
  return std::move(rows).finish();
}

Result<void> create_wal_file_if_missing(const std::filesystem::path& path) {
  std::error_code error;
  // An existing file keeps its journal mode. A check that fails counts as missing and goes on to
  // the open.
  if (std::filesystem::exists(path, error)) return {};
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  const DatabaseHandle db(raw);
  if (code != SQLITE_OK) return database_error(db.get(), code);
  sqlite3_stmt* raw_statement = nullptr;
  // WAL mode is recorded in the file, so connections opened later find it already set.
  const int prepared = sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode = WAL", -1, &raw_statement, nullptr);
  const StatementHandle statement(raw_statement);
  if (prepared != SQLITE_OK) return database_error(db.get(), prepared);
  const int stepped = sqlite3_step(statement.get());
  if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) return database_error(db.get(), stepped);
  return {};
}

}  // namespace leafmark::sql
