/*
 * Builds the service that answers fixed facts about the application and adds or removes listeners
 * on the application's event hub. The facts are read once, while the service is built, so the
 * context and desktop are not needed afterwards. The listener commands share ownership of the hub
 * and keep it alive as long as the service.
 */
#include "core/shell/app_service.hpp"

#include "core/shell/arguments.hpp"

#include <string>

namespace leafmark::shell {

std::shared_ptr<const Service> make_app_service(const AppContext& context, const Desktop& desktop,
                                                const std::shared_ptr<EventHub>& app_events) {
  auto service = std::make_shared<Service>("app");
  // Each handler owns its answer and returns a copy, so it can be called repeatedly and later
  // changes to the context do not show.
  const auto fixed = [&](const char* name, Json answer) {
    service->add(name, Execution::inline_call,
                 [answer = std::move(answer)](const CommandCall&) -> Result<Json> { return answer; });
  };
  fixed("name", Json(context.product_name));
  fixed("version", Json(context.version));
  fixed("identifier", Json(context.identifier));
  fixed("shell_version", Json(desktop.shell_version()));
  fixed("supports_multiple_windows", Json(true));
  // The installer kind the program came with: it carries no such mark.
  fixed("bundle_type", Json(nullptr));

  service->add("register_listener", Execution::inline_call, [app_events](const CommandCall& call) -> Result<Json> {
    auto event = event_argument(call);
    if (!event) return event.error();
    auto handler = call.channel("handler");
    if (!handler) return handler.error();
    app_events->listen(std::move(*event), std::nullopt, std::move(*handler));
    return Json(nullptr);
  });
  service->add("remove_listener", Execution::inline_call, [app_events](const CommandCall& call) -> Result<Json> {
    auto event = call.text("event");
    if (!event) return event.error();
    auto channel = unsigned_argument(call, "channelId");
    if (!channel) return channel.error();
    // Removal goes by event name and channel id together; a pair the hub does not find is reported
    // as an error.
    if (!app_events->unlisten_channel(*event, *channel)) {
      return make_error("no listener of " + *event + " on channel " + std::to_string(*channel));
    }
    return Json(nullptr);
  });
  return service;
}

}  // namespace leafmark::shell
