// The database service: one connection pool per loaded connection string, and the "plugin:sql|…" commands.
#pragma once

#include "core/bridge.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/sql/pool.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace leafmark::sql {

struct SqlSettings {
  std::vector<std::string> preload;

  /// Reads the "sql" entry of the service settings; a missing entry gives no preload.
  static Result<SqlSettings> from_json(const Json& settings);
};

class SqlService {
 public:
  /// `data_dir` is the application-data folder where connection strings' file names resolve.
  SqlService(std::filesystem::path data_dir, SqlSettings settings, PoolSettings pool_settings = {});
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  /// Creates the data folder when missing and loads every preloaded database.
  Result<void> start();
  /// After a failed start, the preloaded database file that could not be opened (none when the folder failed).
  [[nodiscard]] const std::optional<std::filesystem::path>& failed_preload() const { return failed_preload_; }

  /// Opens the database behind `db` (creating a new file in WAL mode) under a fresh pool that replaces
  /// any earlier pool of the same string; answers the string.
  Result<std::string> load(const std::string& db);
  Result<ExecuteOutcome> execute(const std::string& db, const std::string& query, const Json& values);
  /// The rows as the JSON text of the "select" answer.
  Result<std::string> select(const std::string& db, const std::string& query, const Json& values);
  /// The "select" command's part in its lane: a read whose snapshot can be fixed at once answers with the
  /// reading of its rows still to do, which later commands of the lane do not wait for; any other
  /// statement runs whole and answers its rows.
  Result<LaneStep> start_select(const std::string& db, const std::string& query, const Json& values);
  /// Closes the pool of `db`, or every pool when no string is given.
  Result<void> close(const std::optional<std::string>& db);
  /// The exit step: closes every pool, waiting for commands still running on them.
  void close_all();

  /// The file a connection string names, or the connection-string error.
  Result<std::filesystem::path> resolve(const std::string& db) const;

  /// The "sql" service of the bridge: load, execute, select and close. The commands of one connection
  /// string run one at a time in arrival order, so a later write never overtakes an earlier one; a read
  /// holds that order only until its snapshot is fixed, and sees exactly the writes sent before it.
  std::shared_ptr<const Service> make_service();

 private:
  Result<std::shared_ptr<Pool>> pool_of(const std::string& db) const;

  std::filesystem::path data_dir_;
  SqlSettings settings_;
  PoolSettings pool_settings_;
  std::optional<std::filesystem::path> failed_preload_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<Pool>, std::less<>> pools_;
};

}  // namespace leafmark::sql
