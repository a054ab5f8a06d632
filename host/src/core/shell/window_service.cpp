/*
 * Turns the page's commands about windows, monitors, the pointer and web views into calls on the
 * Desktop, and its answers into JSON. Commands about one window take its label from the call; the
 * queries among them fetch a fresh WindowState and pass it to a small lambda that picks out the
 * answer. Nothing is cached between calls. The handlers keep the Desktop by reference, so it must
 * outlive both services.
 */
#include "core/shell/window_service.hpp"

#include "core/shell/arguments.hpp"

#include <functional>
#include <string>
#include <utility>

namespace leafmark::shell {
namespace {

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const std::optional<Monitor>& monitor) {
  // JSON null tells the page that no monitor matched, which is an answer and not an error.
  if (!monitor) return nullptr;
  return Json{
      {"name", monitor->name},
      {"size", size_json(monitor->size)},
      {"position", position_json(monitor->position)},
      {"workArea", Json{{"position", position_json(monitor->work_position)}, {"size", size_json(monitor->work_size)}}},
      {"scaleFactor", monitor->scale_factor}};
}

using StateQuery = std::function<Json(const WindowState&, Desktop&)>;

// A query answered from the window's state now.
CommandHandler state_query(Desktop& desktop, StateQuery answer) {
  // The answer function is held by value, as the handler outlives this call. A bad label or a
  // failed state lookup is returned before it runs, so it can rely on a filled state.
  return [&desktop, answer = std::move(answer)](const CommandCall& call) -> Result<Json> {
    auto label = window_label(call);
    if (!label) return label.error();
    auto state = desktop.window_state(*label);
    if (!state) return state.error();
    return answer(*state, desktop);
  };
}

PhysicalPosition centre_of(const WindowState& state) {
  // Uses the outer position and size, not the inner ones: a window of 800 by 600 at (100, 50) has
  // its centre at (500, 350).
  return {state.outer_position.x + state.outer_size.width / 2, state.outer_position.y + state.outer_size.height / 2};
}

}  // namespace

std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point) {
  for (const auto& monitor : monitors) {
    // The right and bottom edges are exclusive, so monitors side by side never both match: with
    // one 1920 wide at x 0 and the next at x 1920, x 1919 is on the first and x 1920 on the
    // second. Where monitors overlap, the first in the list wins.
    if (point.x >= monitor.position.x && point.x < monitor.position.x + monitor.size.width &&
        point.y >= monitor.position.y && point.y < monitor.position.y + monitor.size.height) {
      // Returned as a copy, so the answer does not depend on the caller's list staying alive.
      return monitor;
    }
  }
  return std::nullopt;
}

std::shared_ptr<const Service> make_window_service(Desktop& desktop) {
  auto service = std::make_shared<Service>("window");
  // Registers a query that needs just a window's label; state_query supplies the lookup and the
  // error handling.
  const auto query = [&](const char* name, StateQuery answer) {
    service->add(name, Execution::inline_call, state_query(desktop, std::move(answer)));
  };
  query("title", [](const WindowState& s, Desktop&) { return Json(s.title); });
  query("inner_position", [](const WindowState& s, Desktop&) { return position_json(s.inner_position); });
  query("outer_position", [](const WindowState& s, Desktop&) { return position_json(s.outer_position); });
  query("inner_size", [](const WindowState& s, Desktop&) { return size_json(s.inner_size); });
  query("outer_size", [](const WindowState& s, Desktop&) { return size_json(s.outer_size); });
  query("scale_factor", [](const WindowState& s, Desktop&) { return Json(s.scale_factor); });
  query("theme", [](const WindowState& s, Desktop&) { return Json(s.theme); });
  query("is_maximized", [](const WindowState& s, Desktop&) { return Json(s.maximized); });
  query("is_minimized", [](const WindowState& s, Desktop&) { return Json(s.minimized); });
  query("is_fullscreen", [](const WindowState& s, Desktop&) { return Json(s.fullscreen); });
  query("is_focused", [](const WindowState& s, Desktop&) { return Json(s.focused); });
  query("is_visible", [](const WindowState& s, Desktop&) { return Json(s.visible); });
  query("is_decorated", [](const WindowState& s, Desktop&) { return Json(s.decorated); });
  query("is_resizable", [](const WindowState& s, Desktop&) { return Json(s.resizable); });
  query("is_maximizable", [](const WindowState& s, Desktop&) { return Json(s.maximizable); });
  query("is_minimizable", [](const WindowState& s, Desktop&) { return Json(s.minimizable); });
  query("is_closable", [](const WindowState& s, Desktop&) { return Json(s.closable); });
  query("is_enabled", [](const WindowState& s, Desktop&) { return Json(s.enabled); });
  query("is_always_on_top", [](const WindowState& s, Desktop&) { return Json(s.always_on_top); });
  // Names of mobile activities and scenes: this system has none.
  query("activity_name", [](const WindowState&, Desktop&) { return Json(nullptr); });
  query("scene_identifier", [](const WindowState&, Desktop&) { return Json(nullptr); });
  // The centre decides, so a window that straddles two monitors is on the one holding its middle;
  // with the centre off every monitor the answer is null.
  query("current_monitor",
        [](const WindowState& s, Desktop& d) { return monitor_json(monitor_at(d.monitors(), centre_of(s))); });

  service->add("get_all_windows", Execution::inline_call,
               [&desktop](const CommandCall&) -> Result<Json> { return Json(desktop.window_labels()); });
  service->add("available_monitors", Execution::inline_call, [&desktop](const CommandCall&) -> Result<Json> {
    // Starting from an array keeps the answer a list when there are no monitors; a plain Json
    // would be null.
    Json all = Json::array();
    for (const auto& monitor : desktop.monitors()) all.push_back(monitor_json(monitor));
    return all;
  });
  service->add("primary_monitor", Execution::inline_call, [&desktop](const CommandCall&) -> Result<Json> {
    const auto monitors = desktop.monitors();
    // The first monitor listed counts as the primary one, so the Desktop has to list it first.
    return monitors.empty() ? Json(nullptr) : monitor_json(monitors.front());
  });
  service->add("monitor_from_point", Execution::inline_call, [&desktop](const CommandCall& call) -> Result<Json> {
    auto x = number_argument(call, "x");
    if (!x) return x.error();
    auto y = number_argument(call, "y");
    if (!y) return y.error();
    // The cast drops a fraction towards zero, so an x of 1919.9 is looked up as 1919.
    return monitor_json(monitor_at(desktop.monitors(), {static_cast<std::int64_t>(*x), static_cast<std::int64_t>(*y)}));
  });
  service->add("cursor_position", Execution::inline_call, [&desktop](const CommandCall&) -> Result<Json> {
    auto at = desktop.cursor_position();
    if (!at) return at.error();
    return position_json(*at);
  });
  // The title bar's double click: maximise or restore, only where the window may be resized and maximised.
  service->add("internal_toggle_maximize", Execution::inline_call, [&desktop](const CommandCall& call) -> Result<Json> {
    auto label = window_label(call);
    if (!label) return label.error();
    auto state = desktop.window_state(*label);
    if (!state) return state.error();
    // A window that may not be resized or maximised is left alone, and the page still gets null,
    // as on success.
    if (state->resizable && state->maximizable) {
      if (auto toggled = desktop.toggle_maximize(*label); !toggled) return toggled.error();
    }
    return Json(nullptr);
  });
  return service;
}

std::shared_ptr<const Service> make_webview_service(Desktop& desktop) {
  auto service = std::make_shared<Service>("webview");
  // One web view per window, labelled like its window.
  service->add("get_all_webviews", Execution::inline_call, [&desktop](const CommandCall&) -> Result<Json> {
    Json all = Json::array();
    for (const auto& label : desktop.window_labels()) all.push_back(Json{{"label", label}, {"windowLabel", label}});
    return all;
  });
  // The window's label finds the web view too, since its place and size are part of WindowState.
  service->add("webview_position", Execution::inline_call,
               state_query(desktop, [](const WindowState& s, Desktop&) { return position_json(s.webview_position); }));
  service->add("webview_size", Execution::inline_call,
               state_query(desktop, [](const WindowState& s, Desktop&) { return size_json(s.webview_size); }));
  service->add("internal_toggle_devtools", Execution::inline_call, [&desktop](const CommandCall& call) -> Result<Json> {
    auto label = window_label(call);
    if (!label) return label.error();
    // Unlike maximising, no window state is checked first; a failure comes from the label or from
    // the Desktop.
    if (auto toggled = desktop.toggle_devtools(*label); !toggled) return toggled.error();
    return Json(nullptr);
  });
  return service;
}

}  // namespace leafmark::shell
