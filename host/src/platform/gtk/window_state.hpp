// What the GTK desktop tells about its windows, monitors, pointer, folders and versions, in the shell's terms.
#pragma once

#include "core/shell/desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace leafmark::platform::gtk {

/// The window's state now; maximising and minimising are allowed or not by the manifest (GTK keeps no such flags).
shell::WindowState window_state_of(GtkWindow* window, WebKitWebView* view, bool maximizable, bool minimizable);
/// Every monitor of the default display, the primary one first.
std::vector<shell::Monitor> display_monitors();
std::optional<shell::PhysicalPosition> pointer_position();
std::optional<std::filesystem::path> known_folder(shell::KnownFolder folder);
std::string toolkit_versions();

}  // namespace leafmark::platform::gtk
