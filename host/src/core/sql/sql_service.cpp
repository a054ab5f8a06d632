/*
 * Keeps one connection pool per loaded connection string and answers the load, execute, select and
 * close commands through them. A string has to be loaded before statements run against it, and
 * pools_ is keyed by the whole string, not by the resolved path. The lock is held only to look up
 * or change that map; opening, running statements and closing happen after it is released. A
 * select may split in two, its snapshot fixed first and its rows read later.
 */
#include "core/sql/sql_service.hpp"

#include <mutex>
#include <system_error>

namespace leafmark::sql {
namespace {

constexpr std::string_view kScheme = "sqlite";

Error not_loaded(const std::string& db) { return make_error("database " + db + " not loaded"); }

// The page may only open databases inside the application-data folder: a plain file name, nothing else.
Result<void> check_file_name(const std::string& db, std::string_view name) {
  const bool has_separator = name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  const bool has_parent = name.find("..") != std::string_view::npos;
  const bool has_nul = name.find('\0') != std::string_view::npos;
  if (name.empty() || has_separator || has_parent || has_nul) {
    return make_error("invalid database file name in " + db +
                      ": it must be a plain file name inside the application data folder");
  }
  return {};
}

Json outcome_json(const ExecuteOutcome& outcome) {
  // The answer is positional: 3 changed rows and last row id 17 become [3,17].
  return Json::array({outcome.rows_affected, outcome.last_insert_id});
}

struct StatementArgs {
  std::string db;
  std::string query;
  const Json* values;  // points into the call's arguments, which outlive the statement
};

// `db`, `query` and `values` of "execute" and "select"; a missing value list counts as an empty one.
Result<StatementArgs> statement_args(const CommandCall& call) {
  auto db = call.text("db");
  if (!db) return db.error();
  auto query = call.text("query");
  if (!query) return query.error();
  const auto& args = call.args();
  const auto found = args.is_object() ? args.find("values") : args.end();
  // Static because the returned StatementArgs keeps a pointer to it; a local array would be gone
  // once this function returns.
  static const Json kNoValues = Json::array();
  if (found == args.end() || found->is_null()) return StatementArgs{*db, *query, &kNoValues};
  if (!found->is_array()) return call.invalid_args("values", "expected a list of values");
  return StatementArgs{*db, *query, &*found};
}

}  // namespace

// A null setting or a missing or null preload list gives the defaults. One entry that is not a
// string fails the whole setting instead of being skipped.
Result<SqlSettings> SqlSettings::from_json(const Json& settings) {
  SqlSettings result;
  if (settings.is_null()) return result;
  if (!settings.is_object()) return make_error("the sql settings must be an object");
  const auto preload = settings.find("preload");
  if (preload == settings.end() || preload->is_null()) return result;
  if (!preload->is_array()) return make_error("the sql preload setting must be a list of connection strings");
  for (const auto& db : *preload) {
    if (!db.is_string()) return make_error("the sql preload setting must be a list of connection strings");
    result.preload.push_back(db.get<std::string>());
  }
  return result;
}

SqlService::SqlService(std::filesystem::path data_dir, SqlSettings settings, PoolSettings pool_settings)
    : data_dir_(std::move(data_dir)), settings_(std::move(settings)), pool_settings_(pool_settings) {}

// Waits until every lent connection has come back, so a lease still held elsewhere delays
// destruction.
SqlService::~SqlService() { close_all(); }

// Preloads in list order and stops at the first failure; databases loaded before it stay loaded.
Result<void> SqlService::start() {
  std::error_code error;
  std::filesystem::create_directories(data_dir_, error);
  if (error) return make_error("Couldn't create app config dir: " + error.message());
  for (const auto& db : settings_.preload) {
    auto loaded = load(db);
    if (loaded) continue;
    // The path is recorded only when the string itself is valid and the failure came later, such
    // as on opening. For a malformed string failed_preload_ keeps its former value.
    if (auto path = resolve(db)) failed_preload_ = *path;
    return loaded.error();
  }
  return {};
}

Result<std::filesystem::path> SqlService::resolve(const std::string& db) const {
  // For "sqlite:notes.db" the colon is at 6, the part before it matches the scheme and the rest,
  // "notes.db", is joined to the data folder. The split is at the first colon.
  const auto colon = db.find(':');
  if (colon == std::string::npos || std::string_view(db).substr(0, colon) != kScheme) {
    return make_error("invalid connection url: " + db);
  }
  const std::string name = db.substr(colon + 1);
  if (auto checked = check_file_name(db, name); !checked) return checked.error();
  return data_dir_ / name;
}

Result<std::string> SqlService::load(const std::string& db) {
  auto path = resolve(db);
  if (!path) return path.error();
  std::error_code error;
  std::filesystem::create_directories(data_dir_, error);
  if (error) return make_error("Couldn't create app config dir: " + error.message());
  // Comes before the pool opens, since each connection picks its settings by the file's journal
  // mode and a pinned read needs WAL.
  if (auto created = create_wal_file_if_missing(*path); !created) return created.error();
  // Opened before the map is touched, so a failure leaves a pool already loaded under this string
  // in service.
  auto pool = Pool::open(*path, pool_settings_);
  if (!pool) return pool.error();
  std::shared_ptr<Pool> replaced;
  {
    std::unique_lock lock(mutex_);
    auto& slot = pools_[db];
    replaced = std::exchange(slot, std::move(*pool));
  }
  // Closing waits for lent connections, which could block every other lookup if done under the
  // lock. A caller that fetched the old pool but has not yet acquired from it gets the closed-pool
  // error.
  if (replaced) replaced->close();
  return db;
}

Result<std::shared_ptr<Pool>> SqlService::pool_of(const std::string& db) const {
  std::shared_lock lock(mutex_);
  const auto found = pools_.find(db);
  if (found == pools_.end()) return not_loaded(db);
  // Returns a shared pointer copy, so the pool stays alive even if it is closed or replaced right
  // after the lock is released.
  return found->second;
}

Result<ExecuteOutcome> SqlService::execute(const std::string& db, const std::string& query, const Json& values) {
  auto pool = pool_of(db);
  if (!pool) return pool.error();
  auto connection = (*pool)->acquire();
  if (!connection) return connection.error();
  return (*connection)->execute(query, values);
}

Result<std::string> SqlService::select(const std::string& db, const std::string& query, const Json& values) {
  auto pool = pool_of(db);
  if (!pool) return pool.error();
  auto connection = (*pool)->acquire();
  if (!connection) return connection.error();
  return (*connection)->select_text(query, values);
}

// Tries to pin the read so that only its start has to happen here; the returned rest reads the
// rows. When the query cannot be pinned, the whole select runs before this returns.
Result<LaneStep> SqlService::start_select(const std::string& db, const std::string& query, const Json& values) {
  auto pool = pool_of(db);
  if (!pool) return pool.error();
  auto connection = (*pool)->acquire();
  if (!connection) return connection.error();
  // The connection stays lent until the rows are read, with the values, which are bound in place; a
  // pinned read that is never run still ends its transaction.
  struct PinnedRead {
    Pool::Lease lease;
    Json values;
    bool pinned = false;
    PinnedRead(Pool::Lease held, Json bound) : lease(std::move(held)), values(std::move(bound)) {}
    ~PinnedRead() {
      // The body runs before the members are destroyed, so the transaction ends while the
      // connection is still lent and the bound values still exist. The next borrower never
      // receives a connection inside this transaction.
      if (pinned) (void)lease->read_pinned();
    }
    PinnedRead(const PinnedRead&) = delete;
    PinnedRead& operator=(const PinnedRead&) = delete;
    PinnedRead(PinnedRead&&) = delete;
    PinnedRead& operator=(PinnedRead&&) = delete;
  };
  // Shared so that the callable returned below keeps the lease and values alive. The values are
  // copied in because the call's arguments may be gone by the time the rows are read, and binding
  // uses this copy, whose address stays fixed.
  auto held = std::make_shared<PinnedRead>(std::move(*connection), values);
  auto pinned = held->lease->pin_read(query, held->values);
  if (!pinned) return pinned.error();
  if (!*pinned) {
    auto rows = held->lease->select_text(query, values);
    if (!rows) return rows.error();
    return LaneStep(Answer::written(std::move(*rows)));
  }
  held->pinned = true;
  return LaneStep(LaneFreeRest([held]() -> Result<Answer> {
    // Cleared first, because read_pinned ends the transaction itself and the destructor must not
    // call it a second time.
    held->pinned = false;
    auto rows = held->lease->read_pinned();
    if (!rows) return rows.error();
    return Answer::written(std::move(*rows));
  }));
}

// Without a name it closes every pool and succeeds even when none is loaded; a name that is not
// loaded is an error.
Result<void> SqlService::close(const std::optional<std::string>& db) {
  if (!db) {
    close_all();
    return {};
  }
  std::shared_ptr<Pool> pool;
  {
    std::unique_lock lock(mutex_);
    const auto found = pools_.find(*db);
    if (found == pools_.end()) return not_loaded(*db);
    // Taken out of the map first, so new calls get the not-loaded error while the close below
    // waits for running ones.
    pool = std::move(found->second);
    pools_.erase(found);
  }
  pool->close();
  return {};
}

void SqlService::close_all() {
  std::map<std::string, std::shared_ptr<Pool>, std::less<>> closing;
  {
    std::unique_lock lock(mutex_);
    // Swapping empties the map in one step under the lock. A second call finds nothing to close,
    // so the destructor may follow an explicit close.
    closing.swap(pools_);
  }
  for (auto& [db, pool] : closing) pool->close();
}

// The handlers capture this object by plain pointer, so it must outlive any call made through the
// returned service.
std::shared_ptr<const Service> SqlService::make_service() {
  auto service = std::make_shared<Service>("sql");
  service->add_ordered("load", "db", [this](const CommandCall& call) -> Result<Json> {
    auto db = call.text("db");
    if (!db) return db.error();
    auto loaded = load(*db);
    if (!loaded) return loaded.error();
    return Json(*loaded);
  });
  service->add_ordered("execute", "db", [this](const CommandCall& call) -> Result<Json> {
    auto statement = statement_args(call);
    if (!statement) return statement.error();
    auto outcome = execute(statement->db, statement->query, *statement->values);
    if (!outcome) return outcome.error();
    return outcome_json(*outcome);
  });
  // Registered as a step because the answer may be either finished rows or a rest still to be run,
  // as start_select decides.
  service->add_ordered_step("select", "db", [this](const CommandCall& call) -> Result<LaneStep> {
    auto statement = statement_args(call);
    if (!statement) return statement.error();
    return start_select(statement->db, statement->query, *statement->values);
  });
  service->add_ordered("close", "db", [this](const CommandCall& call) -> Result<Json> {
    auto db = call.optional_text("db");
    if (!db) return db.error();
    if (auto closed = close(*db); !closed) return closed.error();
    return Json(true);
  });
  return service;
}

}  // namespace leafmark::sql
