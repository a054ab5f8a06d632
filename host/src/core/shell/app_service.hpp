// The "app" service: the application's name, version and identifier from the manifest, what this shell
// offers, and listeners of application events.
#pragma once

#include "core/bridge.hpp"
#include "core/context.hpp"
#include "core/shell/desktop.hpp"
#include "core/shell/event_hub.hpp"

#include <memory>

namespace leafmark::shell {

/// `app_events` carries the application events (as opposed to the page's own, on the "event" service).
std::shared_ptr<const Service> make_app_service(const AppContext& context, const Desktop& desktop,
                                                const std::shared_ptr<EventHub>& app_events);

}  // namespace leafmark::shell
