// Keeps a web view's page alive when its web process dies: the first end reloads the page; an end again
// within a minute shows a message saying so, with a Reload button, instead of reloading in a loop.
#pragma once

#include <webkit2/webkit2.h>

namespace leafmark::platform::gtk {

/// Watches `view` for as long as it exists.
void watch_renderer(WebKitWebView* view);

}  // namespace leafmark::platform::gtk
