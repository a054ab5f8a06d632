/*
 * Runs the real generator as a separate process on a temporary copy of the configuration and
 * checks its status and error output. Each test passes `generate_with` an edit of the copy,
 * usually made through `edit_json`.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

using leafmark::Json;
using leafmark::test::TempDir;
namespace fs = std::filesystem;

struct Generated {
  // What std::system returned: 0 means success, but another value need not be the program's own
  // exit code.
  int status = -1;
  std::string diagnostics;
};

// Runs the build step on a copy of config/ changed by `edit`.
Generated generate_with(const std::function<void(const fs::path&)>& edit) {
  // The folder lasts as long as this function, so the log has to be read into the result before
  // returning.
  TempDir dir;
  const auto config = dir.path() / "config";
  fs::copy(LEAFMARK_TEST_CONFIG_DIR, config, fs::copy_options::recursive);
  edit(config);
  const auto log = dir.path() / "log.txt";
  // Error output goes to the log file for the diagnostics, and the quotes keep paths with spaces
  // in one piece.
  const std::string command =
      std::string(LEAFMARK_TEST_GENERATOR) + " --config '" + config.string() + "' --pubkey-file '" +
      LEAFMARK_TEST_PUBKEY_FILE +
      "' --set UPDATE_SERVER=https://x.test --set ACCOUNT_SERVER=https://accounts.x.test --out '" +
      (dir.path() / "out.cpp").string() + "' 2> '" + log.string() + "'";
  Generated result;
  result.status = std::system(command.c_str());  // NOLINT(cert-env33-c): runs the build tool under test
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  result.diagnostics = text.str();
  return result;
}

void edit_json(const fs::path& file, const std::function<void(Json&)>& change) {
  Json json;
  {
    // This inner scope closes the reader before the same file is opened, and so emptied, for
    // writing.
    std::ifstream in(file);
    json = Json::parse(in);
  }
  change(json);
  std::ofstream(file) << json.dump(2);
}

TEST(ContextGenerator, BuildsFromTheCommittedConfiguration) {
  EXPECT_EQ(generate_with([](const fs::path&) {}).status, 0);
}

TEST(ContextGenerator, FailsTheBuildOnAWindowFieldItDoesNotKnow) {
  const auto result = generate_with([](const fs::path& config) {
    // The misspelled key is added beside the valid ones, so the rest of the window still reads as
    // before.
    edit_json(config / "app.json", [](Json& app) { app["app"]["windows"][0]["widht"] = 10; });
  });
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.diagnostics.find("unknown window field \"widht\""), std::string::npos) << result.diagnostics;
}

TEST(ContextGenerator, FailsTheBuildOnAPermissionReferenceThatNamesNothing) {
  const auto result = generate_with([](const fs::path& config) {
    // Appended to the existing list, so the new reference is the only change the generator can
    // object to.
    edit_json(config / "capabilities" / "main.json",
              [](Json& capability) { capability["permissions"].push_back("sql:allow-drop"); });
  });
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.diagnostics.find("permission reference names nothing: sql:allow-drop"), std::string::npos)
      << result.diagnostics;
}

}  // namespace
