/*
 * Builds an "updater" service whose four commands share one handler: it ignores the call and
 * answers the same fixed error from a worker task.
 */
#include "core/updater_placeholder.hpp"

#include <string>

namespace leafmark {

std::shared_ptr<const Service> make_updater_placeholder_service() {
  auto service = std::make_shared<Service>("updater");
  for (const char* command : {"check", "download", "download_and_install", "install"}) {
    service->add(command, Execution::worker_task,
                 [](const CommandCall&) -> Result<Json> { return make_error(std::string(kUpdaterUnavailableText)); });
  }
  return service;
}

}  // namespace leafmark
