/*
 * Feeds lines of JSON to the harness program and checks its answers, its exit code and the
 * database files it leaves. Every test has its own temporary folder, and one runs the harness
 * twice on the same folder to carry a table over. Where a test looks at single answers, it finds
 * them by id, so it does not depend on the order in which they were written.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using leafmark::Json;
using leafmark::test::run_harness;
using leafmark::test::TempDir;

std::map<std::string, Json> by_id(const std::vector<Json>& lines) {
  std::map<std::string, Json> answers;
  // The key is the id written as JSON, so the text id refused is found under "\"refused\"" with
  // its quotes, and 1 under "1". If two answers share an id, the later one replaces the earlier.
  for (const auto& line : lines) answers[line["id"].dump()] = line;
  return answers;
}

TEST(BridgeHarness, RoundTripsCommandsRefusalsAndMalformedLinesAndKeepsRunning) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const std::string input =
      R"j({"id":1,"cmd":"plugin:sql|load","args":{"db":"sqlite:leafmark.db"}})j"
      "\n"
      "this is not json\n"
      R"j({"id":"refused","cmd":"plugin:window|set_title","args":{"title":"x"}})j"
      "\n"
      R"j({"id":{"n":3},"cmd":"plugin:sql|select","args":{"db":"sqlite:leafmark.db","query":"SELECT $1 AS v","values":["ok"]},"window":"main","origin":"local"})j"
      "\n"
      R"j({"id":4,"cmd":"plugin:sql|select","args":{"db":"sqlite:leafmark.db","query":"SELECT 1","values":[]},"origin":"https://example.com"})j"
      "\n"
      R"j({"id":5,"cmd":"plugin:sql|select","args":{"db":"sqlite:leafmark.db","query":"SELECT 1","values":[]},"window":"other"})j"
      "\n"
      R"j({"id":6,"args":{}})j"
      "\n";
  const auto run = run_harness(data, input);
  EXPECT_EQ(run.exit_code, 0);
  // Seven lines go in and seven answers come out: the unreadable line gets one too.
  ASSERT_EQ(run.lines.size(), 7u);
  auto answers = by_id(run.lines);
  EXPECT_EQ(answers["1"], Json::parse(R"j({"id":1,"ok":true,"result":"sqlite:leafmark.db"})j"));
  EXPECT_EQ(
      answers["\"refused\""],
      Json::parse(R"j({"id":"refused","ok":false,"error":"Command plugin:window|set_title not allowed by ACL"})j"));
  EXPECT_EQ(answers[R"j({"n":3})j"], Json::parse(R"j({"id":{"n":3},"ok":true,"result":[{"v":"ok"}]})j"));
  EXPECT_EQ(answers["4"]["error"], "Command plugin:sql|select not allowed by ACL");
  EXPECT_EQ(answers["5"]["error"], "Command plugin:sql|select not allowed by ACL");
  EXPECT_EQ(answers["6"]["error"], "malformed command line: \"cmd\" must be a command name");
  // A line that cannot be parsed has no id to give back, so its answer carries null. This is
  // checked first because looking up a missing key in the map would add an empty entry.
  ASSERT_TRUE(answers.contains("null"));
  EXPECT_EQ(answers["null"]["ok"], false);
  EXPECT_TRUE(answers["null"]["error"].get<std::string>().starts_with("malformed command line: "));
  EXPECT_TRUE(std::filesystem::exists(data / "leafmark.db"));
  EXPECT_FALSE(std::filesystem::exists(data / "leafmark.db-wal"));  // every pool closed at the end of input
}

TEST(BridgeHarness, ALineNestedDeeperThanTheLimitIsRefusedAndTheHarnessKeepsRunning) {
  TempDir dir;
  // The brackets are balanced, so the line is valid JSON and its depth is the reason for refusing
  // it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string input = R"j({"id":1,"cmd":"plugin:event|emit","args":{"event":"x","payload":)j" + deep + "}}\n" +
                            R"j({"id":2,"cmd":"plugin:event|emit","args":{"event":"x","payload":1}})j" + "\n";
  const auto run = run_harness(dir.path() / "data", input);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  auto answers = by_id(run.lines);
  // The id was in the line, yet the answer carries null: the line is refused as a whole.
  EXPECT_EQ(answers["null"]["error"], "malformed command line: nested deeper than 128 levels");
  EXPECT_EQ(answers["2"]["ok"], true);
}

TEST(BridgeHarness, WritesPendingAnswersBeforeEndingAtTheEndOfInput) {
  TempDir dir;
  std::string input =
      R"j({"id":0,"cmd":"plugin:sql|execute","args":{"db":"sqlite:leafmark.db","query":"CREATE TABLE t (x)","values":[]}})j"
      "\n";
  // This run creates the table and ends; the second run, on the same folder, finds it there.
  const auto first = run_harness(dir.path(), input);
  ASSERT_EQ(first.lines.size(), 1u);
  input.clear();
  // The input ends right after the last insert, so commands may still be waiting when the harness
  // sees the end. All 200 must be answered before it stops.
  for (int i = 1; i <= 200; ++i) {
    input +=
        R"j({"id":)j" + std::to_string(i) +
        R"j(,"cmd":"plugin:sql|execute","args":{"db":"sqlite:leafmark.db","query":"INSERT INTO t VALUES ($1)","values":[1]}})j"
        "\n";
  }
  const auto run = run_harness(dir.path(), input);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 200u);
  for (const auto& line : run.lines) EXPECT_EQ(line["ok"], true) << line.dump();
}

TEST(BridgeHarness, ExitEndsWithItsCodeAfterTheExitSteps) {
  TempDir dir;
  const std::string input =
      R"j({"id":1,"cmd":"plugin:sql|execute","args":{"db":"sqlite:leafmark.db","query":"CREATE TABLE t (x)","values":[]}})j"
      "\n"
      R"j({"id":2,"cmd":"plugin:process|exit","args":{"code":7}})j"
      "\n";
  const auto run = run_harness(dir.path(), input);
  // The code passed to the exit command becomes the program's own, unlike the 0 given at the end
  // of input.
  EXPECT_EQ(run.exit_code, 7);
  // SQLite removes this file when the last connection closes cleanly, so its absence shows that
  // the database was closed before the program ended.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "leafmark.db-wal"));
}

}  // namespace
