// The "window" and "webview" services: what the page may ask of its window and web view (their state, the
// monitors, the pointer) and the one change granted to it, maximising by the title bar's rule.
#pragma once

#include "core/bridge.hpp"
#include "core/shell/desktop.hpp"

#include <memory>
#include <string_view>

namespace leafmark::shell {

/// The answer to a window or web-view label that no open window has.
inline constexpr std::string_view kWindowNotFound = "window not found";

std::shared_ptr<const Service> make_window_service(Desktop& desktop);
std::shared_ptr<const Service> make_webview_service(Desktop& desktop);

/// The monitor holding `point`, if any.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point);

}  // namespace leafmark::shell
