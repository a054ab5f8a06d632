// Shared fixtures of the host tests: temporary folders, a host core on one, and the harness as a child process.
#pragma once

#include "core/context.hpp"
#include "core/host_core.hpp"
#include "core/json.hpp"
#include "core/shell/shell_services.hpp"
#include "fake_desktop.hpp"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace leafmark::test {

/// A fresh folder that is removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline constexpr const char* kLocalOrigin = "leafmark://app";

/// Records what the process commands asked for instead of ending the test program.
class RecordingProcess final : public ProcessControl {
 public:
  Result<void> exit(int code) override;
  Result<void> restart() override;
  std::vector<std::string> calls;
};

const AppContext& generated_context();

/// A random text for the JSON writers: mostly UTF-8 of every script with quotes, backslashes and control
/// characters (NUL too), now and then with bytes that are no UTF-8.
std::string random_text(std::mt19937& random);

/// A started host core whose data folder is a temporary folder.
struct HostFixture {
  HostFixture();
  Result<Json> call(const std::string& command, Json args, const std::string& window = "main",
                    const std::string& origin = kLocalOrigin);
  Json ok(const std::string& command, Json args);
  std::string error(const std::string& command, Json args, const std::string& window = "main",
                    const std::string& origin = kLocalOrigin);

  TempDir dir;
  RecordingProcess process;
  std::vector<Json> channel_messages;
  FakeDesktop desktop{generated_context()};
  std::unique_ptr<HostCore> core;
  shell::ShellServices shell;
};

struct HarnessRun {
  std::vector<Json> lines;
  int exit_code = -1;
};

/// Runs the harness on `data_dir` with `input` as its whole standard input and collects its output lines.
HarnessRun run_harness(const std::filesystem::path& data_dir, const std::string& input);

}  // namespace leafmark::test
