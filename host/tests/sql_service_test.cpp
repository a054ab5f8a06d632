/*
 * Checks the SQL commands one call at a time: what load, execute, select and close answer, and the
 * exact text of their errors. Each test starts its own host or opens a connection in its own
 * temporary folder, so nothing carries over between tests. `statement` builds the arguments, then
 * `host.ok` or `host.error` sends them and returns the answer or the message for comparison. The
 * host has `leafmark.db` open as soon as it is built, so only other databases need a load first.
 */
#include "core/sql/connection.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

namespace {

using leafmark::Json;
using leafmark::test::HostFixture;
using leafmark::test::TempDir;

constexpr const char* kDb = "sqlite:leafmark.db";

// `db` comes last, so a call for another database has to pass its values too, even when they are
// empty.
Json statement(const std::string& query, Json values = Json::array(), const std::string& db = kDb) {
  return Json{{"db", db}, {"query", query}, {"values", std::move(values)}};
}

// Opens the file on a connection apart from the host's pools. A failure comes back as text, so the
// comparison in the test fails and shows the message.
std::string journal_mode_of(const std::filesystem::path& path) {
  auto connection = leafmark::sql::Connection::open(path);
  if (!connection) return connection.message();
  auto mode = (*connection)->journal_mode();
  return mode ? *mode : mode.message();
}

// Uses SQLite directly, so the file already exists in DELETE mode before the host opens it. A
// failed ASSERT here only leaves this function, not the calling test.
void create_delete_mode_file(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The table makes SQLite write the file; a new database with nothing stored stays empty on disk.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(SqlService, PreloadsTheManifestsDatabaseAsANewWalFile) {
  HostFixture host;
  EXPECT_TRUE(std::filesystem::exists(host.dir.path() / "leafmark.db"));
  EXPECT_EQ(host.ok("plugin:sql|select", statement("PRAGMA journal_mode"))[0]["journal_mode"], "wal");
}

TEST(SqlService, LoadAnswersTheStringAndAnExistingDeleteModeFileKeepsItsMode) {
  HostFixture host;
  create_delete_mode_file(host.dir.path() / "old.db");
  EXPECT_EQ(host.ok("plugin:sql|load", Json{{"db", "sqlite:old.db"}}), "sqlite:old.db");
  EXPECT_EQ(
      host.ok("plugin:sql|select", statement("PRAGMA journal_mode", Json::array(), "sqlite:old.db"))[0]["journal_mode"],
      "delete");
  EXPECT_EQ(journal_mode_of(host.dir.path() / "old.db"), "delete");
  EXPECT_EQ(host.ok("plugin:sql|load", Json{{"db", "sqlite:fresh.db"}}), "sqlite:fresh.db");
  EXPECT_EQ(journal_mode_of(host.dir.path() / "fresh.db"), "wal");
}

TEST(SqlService, EveryConnectionHasTheHostSettings) {
  HostFixture host;
  const auto pragma = [&](const char* name) {
    return *host.ok("plugin:sql|select", statement(std::string("PRAGMA ") + name))[0].begin();
  };
  EXPECT_EQ(pragma("foreign_keys"), 1);
  EXPECT_EQ(pragma("busy_timeout"), 5000);
  EXPECT_EQ(pragma("synchronous"), 1);  // NORMAL on WAL connections
}

// The expected 2 is FULL. With a rollback journal, NORMAL leaves a small chance of a damaged file
// after a power cut, which WAL mode does not have.
TEST(SqlService, DeleteModeConnectionsKeepFullSynchronous) {
  HostFixture host;
  create_delete_mode_file(host.dir.path() / "old.db");
  host.ok("plugin:sql|load", Json{{"db", "sqlite:old.db"}});
  EXPECT_EQ(
      host.ok("plugin:sql|select", statement("PRAGMA synchronous", Json::array(), "sqlite:old.db"))[0]["synchronous"],
      2);
}

// The answer is a pair: the number of rows changed, then the id of the last inserted row.
TEST(SqlService, ExecuteAnswersRowsAffectedAndTheLastInsertId) {
  HostFixture host;
  host.ok("plugin:sql|execute", statement("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
  EXPECT_EQ(host.ok("plugin:sql|execute", statement("INSERT INTO t (name) VALUES ($1)", Json::array({"a"}))),
            Json::array({1, 1}));
  EXPECT_EQ(host.ok("plugin:sql|execute", statement("INSERT INTO t (name) VALUES ($1), ($2)", Json::array({"b", "c"}))),
            Json::array({2, 3}));
  // Ids 2 and 3 match, so two rows change; an UPDATE inserts nothing, so the last id is still 3.
  EXPECT_EQ(host.ok("plugin:sql|execute", statement("UPDATE t SET name = 'x' WHERE id > $1", Json::array({1}))),
            Json::array({2, 3}));
  // A statement that changes nothing reports no rows, not the count of the previous change.
  EXPECT_EQ(host.ok("plugin:sql|execute", statement("CREATE TABLE u (x)"))[0], 0);
}

TEST(SqlService, BindsValuesByTheirJsonType) {
  HostFixture host;
  struct Case {
    Json value;
    const char* type;
    Json stored;
  };
  // JSON null becomes SQL NULL, while an empty string stays text. Numbers are bound as REAL, even
  // whole ones such as 42; booleans, arrays and objects arrive as their JSON text, with object
  // keys in the order given.
  const Case cases[] = {
      {nullptr, "null", nullptr},
      {"text", "text", "text"},
      {"", "text", ""},
      {42, "real", 42.0},
      {-1.25, "real", -1.25},
      {true, "text", "true"},
      {false, "text", "false"},
      {Json::array({1, "a"}), "text", R"([1,"a"])"},
      {Json{{"b", 2}, {"a", 1}}, "text", R"({"b":2,"a":1})"},
  };
  for (const auto& c : cases) {
    // Both columns use `$1`, so one value serves twice, and with no table column involved no type
    // affinity changes what `typeof` sees.
    const auto row =
        host.ok("plugin:sql|select", statement("SELECT typeof($1) AS type, $1 AS value", Json::array({c.value})))[0];
    EXPECT_EQ(row["type"], c.type) << c.value.dump();
    EXPECT_EQ(row["value"], c.stored) << c.value.dump();
  }
}

// SQLite itself numbers `$2`, `$1` and `?` by first appearance, as 1, 2 and 3. Binding by that
// index would put `one` into `second`, so the number in the name has to choose the value.
TEST(SqlService, NumberedPlaceholdersTakeTheirValueWhereverTheyStand) {
  HostFixture host;
  const auto row = host.ok("plugin:sql|select", statement("SELECT $2 AS second, $1 AS first, ? AS next",
                                                          Json::array({"one", "two", "three"})))[0];
  EXPECT_EQ(row, Json::parse(R"({"second":"two","first":"one","next":"three"})"));
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT $3", Json::array({"one"}))),
            "error binding values: wrong number of parameters, parameter 3 requested but have only 1");
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT :name", Json::array({"one"}))),
            "error binding values: unsupported SQL parameter format: :name");
}

TEST(SqlService, ReturnsRowValuesByTheirStorageClass) {
  HostFixture host;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its exact return shows that
  // integers do not pass through floating point. The blob comes back as a list of byte values.
  const auto row =
      host.ok("plugin:sql|select", statement("SELECT 7 AS whole, 2.5 AS fraction, 'word' AS text, NULL AS missing, "
                                             "x'00ff10' AS bytes, 9007199254740993 AS big"))[0];
  EXPECT_EQ(
      row, Json::parse(
               R"({"whole":7,"fraction":2.5,"text":"word","missing":null,"bytes":[0,255,16],"big":9007199254740993})"));
  EXPECT_EQ(host.ok("plugin:sql|select", statement("SELECT 1 AS a WHERE 0")), Json::array());
}

TEST(SqlService, CountComesBackAsANumber) {
  HostFixture host;
  host.ok("plugin:sql|execute", statement("CREATE TABLE IF NOT EXISTS books (id TEXT PRIMARY KEY NOT NULL, data TEXT "
                                          "NOT NULL, updated_at TEXT NOT NULL)"));
  host.ok("plugin:sql|execute", statement("INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)",
                                          Json::array({"b1", "{}", "2024-01-01T00:00:00.000Z"})));
  EXPECT_EQ(host.ok("plugin:sql|select", statement("SELECT COUNT(*) AS count FROM books")),
            Json::parse(R"([{"count":1}])"));
}

TEST(SqlService, FailedStatementsAnswerTheDatabaseErrorWithCodeAndMessage) {
  HostFixture host;
  host.ok("plugin:sql|execute", statement("CREATE TABLE t (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL)"));
  // The JSON null reaches the table as NULL and breaks the constraint. 1299 is SQLite's extended
  // code: 19 for a constraint plus 5 * 256 for NOT NULL.
  EXPECT_EQ(host.error("plugin:sql|execute",
                       statement("INSERT INTO t (id, data) VALUES ($1, $2)", Json::array({"a", nullptr}))),
            "error returned from database: (code: 1299) NOT NULL constraint failed: t.data");
  EXPECT_EQ(host.error("plugin:sql|execute", statement("SELEC 1")),
            "error returned from database: (code: 1) near \"SELEC\": syntax error");
}

TEST(SqlService, ConnectionStringsMustNameASqliteFileInsideTheDataFolder) {
  HostFixture host;
  struct Case {
    const char* db;
    const char* expected;
  };
  const std::string plain = ": it must be a plain file name inside the application data folder";
  // The first two lack the `sqlite:` prefix and are refused as urls; the others have it, but what
  // follows is empty, absolute, in a subfolder or the parent folder. A backslash is refused like a
  // slash.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"leafmark.db", "invalid connection url: leafmark.db"},
      {"postgres:leafmark", "invalid connection url: postgres:leafmark"},
      {"sqlite:", "invalid database file name in sqlite:" + plain},
      {"sqlite:/etc/passwd", "invalid database file name in sqlite:/etc/passwd" + plain},
      {"sqlite:sub/x.db", "invalid database file name in sqlite:sub/x.db" + plain},
      {"sqlite:..\\x.db", "invalid database file name in sqlite:..\\x.db" + plain},
      {"sqlite:..", "invalid database file name in sqlite:.." + plain},
  };
  for (const auto& [db, expected] : cases) {
    EXPECT_EQ(host.error("plugin:sql|load", Json{{"db", db}}), expected);
  }
  EXPECT_FALSE(std::filesystem::exists(host.dir.path() / "sub"));
}

TEST(SqlService, CommandsForAStringNeverLoadedAreRefused) {
  HostFixture host;
  // A command does not open a database on its own, not even one with a valid name.
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT 1", Json::array(), "sqlite:other.db")),
            "database sqlite:other.db not loaded");
  EXPECT_EQ(host.error("plugin:sql|close", Json{{"db", "sqlite:other.db"}}), "database sqlite:other.db not loaded");
  EXPECT_EQ(host.error("plugin:sql|execute", Json{{"db", kDb}}),
            "invalid args `query` for command `execute`: command execute missing required key query");
}

TEST(SqlService, AMissingValueListCountsAsEmpty) {
  HostFixture host;
  EXPECT_EQ(host.ok("plugin:sql|select", Json{{"db", kDb}, {"query", "SELECT 1 AS one"}}),
            Json::parse(R"([{"one":1}])"));
}

TEST(SqlService, LoadingAgainReplacesThePoolAndCloseRemovesIt) {
  HostFixture host;
  host.ok("plugin:sql|execute", statement("CREATE TEMP TABLE scratch (x)"));
  // Asked of the service directly, whose `select` answers JSON text. The table is found only if
  // the query runs on the connection that created it.
  auto before = host.core->sql().select(kDb, "SELECT count(*) AS n FROM temp.sqlite_master", Json::array());
  ASSERT_TRUE(before);
  EXPECT_EQ(Json::parse(*before)[0]["n"], 1);
  host.ok("plugin:sql|load", Json{{"db", kDb}});
  // Temporary tables live on a connection: a fresh pool has fresh connections.
  EXPECT_EQ(host.ok("plugin:sql|select", statement("SELECT count(*) AS n FROM temp.sqlite_master"))[0]["n"], 0);
  EXPECT_EQ(host.ok("plugin:sql|close", Json{{"db", kDb}}), true);
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT 1")), "database sqlite:leafmark.db not loaded");
}

TEST(SqlService, CloseWithoutAStringClosesEveryPoolAndCheckpointsTheWal) {
  HostFixture host;
  host.ok("plugin:sql|load", Json{{"db", "sqlite:second.db"}});
  host.ok("plugin:sql|execute", statement("CREATE TABLE t (x)"));
  EXPECT_EQ(host.ok("plugin:sql|close", Json::object()), true);
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT 1", Json::array(), "sqlite:second.db")),
            "database sqlite:second.db not loaded");
  // SQLite deletes the WAL file when the last connection closes after a full checkpoint, so a
  // connection left open would show here.
  EXPECT_FALSE(std::filesystem::exists(host.dir.path() / "leafmark.db-wal"));
}

TEST(SqlService, TheAuthorizerRefusesAttachDetachAndExtensionLoading) {
  HostFixture host;
  const std::string attach = "ATTACH DATABASE '" + (host.dir.path() / "other.db").string() + "' AS other";
  EXPECT_EQ(host.error("plugin:sql|execute", statement(attach)),
            "error returned from database: (code: 23) not authorized");
  // Attaching would have created the file, so its absence shows that the refusal came first.
  EXPECT_FALSE(std::filesystem::exists(host.dir.path() / "other.db"));
  // Nothing is attached as `other`, yet the answer is still the refusal: the authorizer is asked
  // while the statement is compiled, and the name would be looked up only when it runs.
  EXPECT_EQ(host.error("plugin:sql|execute", statement("DETACH DATABASE other")),
            "error returned from database: (code: 23) not authorized");
  EXPECT_EQ(host.error("plugin:sql|select", statement("SELECT load_extension('/tmp/evil')")),
            "error returned from database: (code: 1) not authorized to use function: load_extension");
}

TEST(SqlService, TheStoresStatementsStillWork) {
  HostFixture host;
  const char* tables[] = {
      "CREATE TABLE IF NOT EXISTS books (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS tombstones (id TEXT PRIMARY KEY NOT NULL, deleted_at TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"};
  for (const char* table : tables) host.ok("plugin:sql|execute", statement(table));
  host.ok("plugin:sql|execute", statement("INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)",
                                          Json::array({"b", R"({"id":"b"})", "2024-01-02T00:00:00.000Z"})));
  host.ok("plugin:sql|execute", statement("DELETE FROM tombstones WHERE id = $1", Json::array({"b"})));
  host.ok("plugin:sql|execute",
          statement("INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)", Json::array({"initialized", "1"})));
  EXPECT_EQ(host.ok("plugin:sql|select", statement("SELECT data FROM books ORDER BY updated_at DESC")),
            Json::parse(R"([{"data":"{\"id\":\"b\"}"}])"));
  EXPECT_EQ(host.ok("plugin:sql|select",
                    statement("SELECT value FROM metadata WHERE key = $1", Json::array({"initialized"}))),
            Json::parse(R"([{"value":"1"}])"));
  // One row is deleted. The second number is still 1 from the latest insert, into `metadata`: a
  // table with a TEXT key has rowids too.
  EXPECT_EQ(host.ok("plugin:sql|execute", statement("DELETE FROM books")), Json::array({1, 1}));
}

TEST(SqlConnection, CachesAtMostOneHundredPreparedStatements) {
  TempDir dir;
  auto connection = leafmark::sql::Connection::open(dir.path() / "cache.db");
  ASSERT_TRUE(connection);
  // Each number makes a new statement text, 150 in all, which is fifty more than the cache keeps.
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE((*connection)->select("SELECT " + std::to_string(i) + " AS n", Json::array()));
  }
  EXPECT_EQ((*connection)->cached_statements(), 100u);
  auto again = (*connection)->select("SELECT 149 AS n", Json::array());
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0]["n"], 149);
}

TEST(SqlConnection, ForeignKeysAreEnforced) {
  TempDir dir;
  auto connection = leafmark::sql::Connection::open(dir.path() / "fk.db");
  ASSERT_TRUE(connection);
  // Both statements in the one string have to run, or the insert below would fail for lack of
  // table `b` and not because of the key.
  ASSERT_TRUE(
      (*connection)
          ->execute("CREATE TABLE a (id INTEGER PRIMARY KEY); CREATE TABLE b (a_id REFERENCES a(id))", Json::array()));
  // Table `a` is empty, so 5 refers to no row. 787 is 19 for a constraint plus 3 * 256 for a
  // foreign key.
  auto inserted = (*connection)->execute("INSERT INTO b VALUES (5)", Json::array());
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.message(), "error returned from database: (code: 787) FOREIGN KEY constraint failed");
}

}  // namespace
