// The platform layer behind the host: known folders, and the shell with its window, web view and event loop.
#pragma once

#include "core/context.hpp"
#include "core/host_core.hpp"
#include "core/json.hpp"
#include "core/process_service.hpp"
#include "core/result.hpp"
#include "core/shell/desktop.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace leafmark::platform {

/// The roaming application-data folder of `identifier` (not created here); the error says why there is none.
Result<std::filesystem::path> roaming_app_data_dir(std::string_view identifier);
/// The local application-data folder of `identifier`, holding the web view's profile.
Result<std::filesystem::path> local_app_data_dir(std::string_view identifier);

/// Shows a start-up failure in an error dialog where a display exists and returns once the reader has closed it;
/// without a display it returns at once (the report is on standard error already).
void show_failure_dialog(const std::string& title, const std::string& message, const std::string& details);

struct ShellSettings {
  const AppContext* context = nullptr;
  /// The page's origin, for example "leafmark://app".
  std::string local_origin;
  /// Baked into the page's marker script and required on every command message.
  std::string run_secret;
  /// Where the web view keeps the page's local storage, IndexedDB and cache.
  std::filesystem::path profile_dir;
  /// Lets a WebDriver session drive the web view (tests only).
  bool automation = false;
};

/// The desktop shell: the process control of the host core, the desktop of its shell services, and the
/// deliverer of its channel messages.
class Shell : public ProcessControl, public shell::Desktop {
 public:
  /// Delivers one channel payload to the page; callable from any thread.
  virtual void deliver_channel_message(std::uint32_t id, const Json& payload) = 0;
  /// Starts the toolkit and opens the manifest's windows, each showing the page, commands going to `core`.
  virtual Result<void> open_windows(HostCore& core) = 0;
  /// Runs the event loop until the last window closes; returns the exit code.
  virtual int run_event_loop() = 0;
};

std::unique_ptr<Shell> make_shell(ShellSettings settings);

}  // namespace leafmark::platform
