// The shell's own services (app, event, image, menu, path, webview, window) put on a host core's bridge,
// with the event hubs through which the host raises events to the page.
#pragma once

#include "core/context.hpp"
#include "core/host_core.hpp"
#include "core/result.hpp"
#include "core/shell/desktop.hpp"
#include "core/shell/event_hub.hpp"

#include <memory>

namespace leafmark::shell {

struct ShellServices {
  /// The page's events ("plugin:event|…").
  std::shared_ptr<EventHub> events;
  /// The application's events ("plugin:app|register_listener").
  std::shared_ptr<EventHub> app_events;
};

/// Registers the services; `desktop` must outlive `core`.
Result<ShellServices> register_shell_services(HostCore& core, const AppContext& context, Desktop& desktop);

}  // namespace leafmark::shell
