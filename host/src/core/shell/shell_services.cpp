/*
 * Builds the shell's services around one Desktop and registers them one by one on the core's
 * bridge, then hands back the two event hubs they were built with.
 */
#include "core/shell/shell_services.hpp"

#include "core/shell/app_service.hpp"
#include "core/shell/image_service.hpp"
#include "core/shell/menu_service.hpp"
#include "core/shell/path_service.hpp"
#include "core/shell/window_service.hpp"

namespace leafmark::shell {

Result<ShellServices> register_shell_services(HostCore& core, const AppContext& context, Desktop& desktop) {
  ShellServices hubs{std::make_shared<EventHub>(), std::make_shared<EventHub>()};
  // Shared by the image and menu services, so both work with the same registry.
  auto images = std::make_shared<ImageRegistry>(core.resources());
  for (auto service :
       {make_app_service(context, desktop, hubs.app_events), make_event_service(hubs.events),
        make_image_service(images), make_menu_service(core.resources(), images, desktop),
        make_path_service(desktop, context.identifier), make_window_service(desktop), make_webview_service(desktop)}) {
    if (auto registered = core.bridge().register_service(std::move(service)); !registered) return registered.error();
  }
  return hubs;
}

}  // namespace leafmark::shell
