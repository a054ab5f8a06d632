// The host's platform-neutral whole: the context's permission tables, the bridge and the services it
// dispatches to, and the exit steps, assembled the same way for the window and for the test harness.
#pragma once

#include "core/bridge.hpp"
#include "core/context.hpp"
#include "core/exit_steps.hpp"
#include "core/process_service.hpp"
#include "core/result.hpp"
#include "core/sql/sql_service.hpp"
#include "core/updater/updater_service.hpp"

#include <filesystem>
#include <memory>

namespace leafmark {

struct HostPaths {
  /// The roaming application-data folder of the identifier, where connection strings resolve.
  std::filesystem::path app_config_dir;
};

class HostCore {
 public:
  /// Builds the services and registers them on a new bridge; nothing is opened yet. The platform's
  /// installer hand-off comes from the program, so the core stays free of platform code.
  static Result<std::unique_ptr<HostCore>> create(const AppContext& context, HostPaths paths, BridgeOptions options,
                                                  ProcessControl& process,
                                                  updater::InstallerHandOff installer_hand_off);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  /// Starts the services in registration order: the database service preloads its databases.
  Result<void> start();

  Bridge& bridge() { return *bridge_; }
  sql::SqlService& sql() { return *sql_; }
  ResourceTable& resources() { return resources_; }
  /// The normal exit steps: finish the running commands, close every pool, drop the page's resources.
  ExitSteps& exit_steps() { return exit_steps_; }

 private:
  HostCore() = default;

  std::unique_ptr<sql::SqlService> sql_;
  ResourceTable resources_;
  ExitSteps exit_steps_;
  std::unique_ptr<Bridge> bridge_;  // last: destroyed first, so no task outlives the services
};

}  // namespace leafmark
