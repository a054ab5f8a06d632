// GTK menus drawn from the shell's menu entries: a window's menu bar or a pop-up; choosing an item reports its
// id, and the predefined items (copy, paste, close…) act on the web view themselves.
#pragma once

#include "core/shell/desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace leafmark::platform::gtk {

/// A menu bar holding `menu`'s items.
GtkWidget* build_menu_bar(const shell::MenuEntry& menu, WebKitWebView* view, const shell::MenuActivation& activated);
/// A pop-up menu holding `menu`'s items.
GtkWidget* build_popup_menu(const shell::MenuEntry& menu, WebKitWebView* view, const shell::MenuActivation& activated);

}  // namespace leafmark::platform::gtk
