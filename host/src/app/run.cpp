/*
 * Brings the program up in a fixed order and then stays in the event loop. The application context
 * comes first; its identifier gives the two data folders, and the shell and the host core are both
 * made from it. The two are tied together: the core takes the shell as its process control, and
 * the bridge's channel messages go to the shell for delivery. Services start and are registered
 * before a window opens. A step that fails is reported on stderr and ends the start-up.
 */
#include "app/run.hpp"

#include "core/context.hpp"
#include "core/freed_memory.hpp"
#include "core/host_core.hpp"
#include "core/shell/shell_services.hpp"
#include "serving/embedded_files.hpp"
#include "serving/page_bridge.hpp"
#include "platform/linux_update/installer_hand_off.hpp"
#include "platform/platform.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace leafmark {
namespace {

constexpr int kFailureCode = 101;
constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;
constexpr const char* kLocalOrigin = "leafmark://app";
constexpr const char* kAutomationVariable = "LEAFMARK_WEBVIEW_AUTOMATION";

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
/// Clang 14 (the linter's parser) has no std::source_location with this library; its builtins give the same.
struct SourceLocation {
  const char* file = "";
  unsigned line_number = 0;
  unsigned column_number = 0;
  // As default arguments the builtins are evaluated where the call is written, so report_fatal's
  // own default names the line that called report_fatal.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    return {file, line, column};
  }
  [[nodiscard]] constexpr const char* file_name() const { return file; }
  [[nodiscard]] constexpr unsigned line() const { return line_number; }
  [[nodiscard]] constexpr unsigned column() const { return column_number; }
};
#endif

/// The fatal-error report: thread name, source location, message.
void report_fatal(const char* thread, const std::string& message,
                  const SourceLocation where = SourceLocation::current()) {
  std::cerr << "thread '" << thread << "' panicked at " << where.file_name() << ":" << where.line() << ":"
            << where.column() << ":\n"
            << message << "\n";
}

// The slot the thread writes its result into. It lives in build_context's frame, which therefore
// has to outlast the thread.
struct ContextBuild {
  std::optional<AppContext> context;
};

void* build_context_thread(void* build_pointer) {
  auto* build = static_cast<ContextBuild*>(build_pointer);
  // An exception leaving a thread's start function would terminate the program without this
  // report. _Exit ends the process at once, with no destructors or exit handlers, while the main
  // thread is still waiting in the join.
  try {
    build->context.emplace(build_generated_context(embedded_files()));
  } catch (const std::exception& error) {
    report_fatal("<unnamed>", error.what());
    std::cerr << "the generated application context failed while it was being created\n";
    std::_Exit(kFailureCode);
  }
  return nullptr;
}

/// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
std::optional<AppContext> build_context() {
  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  // pthread_create returns its error number instead of setting errno, so strerror is given the
  // result. The attributes can go right after the call, since a started thread no longer uses
  // them.
  const int created = pthread_create(&thread, &attributes, &build_context_thread, &build);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    report_fatal("main", std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    return std::nullopt;
  }
  // The join makes the thread's write visible here and keeps `build` alive until the thread is
  // done with it.
  pthread_join(thread, nullptr);
  return std::move(build.context);
}

/// The database report in a dialog too, naming the file, which is left as it was.
void show_database_failure(const std::filesystem::path& file, const std::string& report) {
  platform::show_failure_dialog(
      "Leafmark: " + file.filename().string() + " could not be opened", "Leafmark could not open its library database.",
      "The file " + file.string() + " could not be opened; it has not been changed.\n\n" + report);
}

// Only the exact texts "1" and "true" turn automation on; an unset variable, "0" or "TRUE" leaves
// it off.
bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);  // read once at start-up
  return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

}  // namespace

int run() {
  keep_large_blocks_returnable();
  std::optional<AppContext> context = build_context();
  if (!context) return kFailureCode;

  // The database service's folder: determined and created before any window exists.
  auto roaming = platform::roaming_app_data_dir(context->identifier);
  if (!roaming) {
    report_fatal("main", "No App config path was found!: " + roaming.message());
    return kFailureCode;
  }
  std::error_code folder_error;
  std::filesystem::create_directories(*roaming, folder_error);
  if (folder_error) {
    report_fatal("main", "Couldn't create app config dir: " + folder_error.message());
    return kFailureCode;
  }
  auto local = platform::local_app_data_dir(context->identifier);
  if (!local) {
    report_fatal("main", "error while running Leafmark: " + local.message());
    return kFailureCode;
  }

  platform::ShellSettings settings;
  // The shell gets a pointer into the local optional, so `context` must be neither reset nor moved
  // from while the shell is in use.
  settings.context = &*context;
  settings.local_origin = kLocalOrigin;
  settings.run_secret = make_run_secret();
  settings.profile_dir = *local;
  settings.automation = automation_requested();
  // An empty secret means none could be made, so the start-up stops before a shell exists. The
  // check has to come before the settings are moved away.
  if (settings.run_secret.empty()) {
    report_fatal("main", "error while running Leafmark: no random source for the page's secret");
    return kFailureCode;
  }
  auto shell = platform::make_shell(std::move(settings));
  platform::Shell* shell_pointer = shell.get();

  BridgeOptions options;
  options.local_origin = kLocalOrigin;
  // The sink holds a plain pointer to the shell. The shell is declared before the core, so on an
  // early return the core is destroyed first.
  options.channel_sink = [shell_pointer](std::uint32_t id, const Json& payload) {
    shell_pointer->deliver_channel_message(id, payload);
  };
  auto core = HostCore::create(*context, {*roaming}, std::move(options), *shell, linux_update::installer_hand_off());
  if (!core) {
    report_fatal("main", "error while running Leafmark: " + core.message());
    return kFailureCode;
  }
  if (auto started = (*core)->start(); !started) {
    const std::string report = "error while running Leafmark: " + started.message();
    report_fatal("main", report);
    // A dialog is added only when the failure came from a database opened at start; other failures
    // go to stderr alone.
    if (const auto& file = (*core)->sql().failed_preload()) show_database_failure(*file, report);
    return kFailureCode;
  }

  // Done before the windows open, because the bridge answers a command of an unregistered service
  // as not found.
  if (auto services = shell::register_shell_services(**core, *context, *shell); !services) {
    report_fatal("main", "error while running Leafmark: " + services.message());
    return kFailureCode;
  }

  if (auto opened = shell->open_windows(**core); !opened) {
    report_fatal("main", "Failed to setup app: " + opened.message());
    return kFailureCode;
  }

  const int code = shell->run_event_loop();
  (*core)->exit_steps().run();
  // std::exit does not unwind this frame, so the destructors of the core, the shell and the
  // context do not run. What must be closed has to be closed by the exit steps just before.
  std::exit(code);  // every worker and pool is closed
}

}  // namespace leafmark
