// The "menu" service: menus and their items held for the page as resources, built and changed by the page,
// shown by the desktop as a window's menu bar or a pop-up; a chosen item goes to its channel.
#pragma once

#include "core/bridge.hpp"
#include "core/process_service.hpp"
#include "core/shell/desktop.hpp"
#include "core/shell/image_service.hpp"

#include <memory>

namespace leafmark::shell {

std::shared_ptr<const Service> make_menu_service(ResourceTable& resources, std::shared_ptr<ImageRegistry> images,
                                                 Desktop& desktop);

}  // namespace leafmark::shell
