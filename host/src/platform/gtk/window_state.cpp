/*
 * Answers the shell's questions about the desktop: a window's state, the monitors, the pointer,
 * the user's folders and the toolkit versions. No state is kept here between calls. GDK measures
 * in logical units while the shell's types take physical pixels, so positions and sizes go through
 * physical with the scale factor of the window or monitor concerned. Where the desktop has no
 * answer, the functions return an empty optional, list or string, or keep a default.
 */
#include "platform/gtk/window_state.hpp"

#include "platform/gtk/handles.hpp"

#include <cstdlib>
#include <string_view>

namespace leafmark::platform::gtk {
namespace {

// Widens to 64 bits before multiplying, so the product cannot overflow an int: 1280 at scale 2
// gives 2560.
std::int64_t physical(int logical, int scale) { return static_cast<std::int64_t>(logical) * scale; }

// Applies the monitor's own scale to its origin as well as its size: a monitor at x 1920 with
// scale 2 is reported at x 3840. The work area is the part that panels and docks leave free.
shell::Monitor monitor_of(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return shell::Monitor{model != nullptr ? model : "",
                        {physical(area.x, scale), physical(area.y, scale)},
                        {physical(area.width, scale), physical(area.height, scale)},
                        {physical(work.x, scale), physical(work.y, scale)},
                        {physical(work.width, scale), physical(work.height, scale)},
                        static_cast<double>(scale)};
}

// Dark if the setting asks for it or the theme's name ends in "-dark", as in "Adwaita-dark".
// Without default settings the answer is light.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean dark = FALSE;
  gchar* theme_name = nullptr;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): GObject's property getter
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme_name, nullptr);
  // g_object_get hands over a copy of the string, which this handle frees.
  const GCharPtr theme(theme_name);
  const bool dark_theme = theme != nullptr && std::string_view(theme.get()).ends_with("-dark");
  return dark != FALSE || dark_theme;
}

// GLib owns the returned string, so it is copied into the path. Null means that no such folder is
// set up for the user.
std::optional<std::filesystem::path> special(GUserDirectory directory) {
  const char* path = g_get_user_special_dir(directory);
  if (path == nullptr) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

shell::WindowState window_state_of(GtkWindow* window, WebKitWebView* view, bool maximizable, bool minimizable) {
  shell::WindowState state;
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  state.scale_factor = scale;
  const char* title = gtk_window_get_title(window);
  state.title = title != nullptr ? title : "";
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {physical(width, scale), physical(height, scale)};
  // Stands in until the window is realized and has a GdkWindow; before that, the positions and
  // state flags below keep their defaults.
  state.outer_size = state.inner_size;
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface != nullptr) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    state.inner_position = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame{};
    // The frame takes in the window manager's decorations, so the outer values can differ from the
    // inner ones.
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
    state.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
    const GdkWindowState flags = gdk_window_get_state(surface);
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  int view_x = 0;
  int view_y = 0;
  // Maps the view's top left corner into the window, so webview_position is relative to the window
  // and not to the screen.
  gtk_widget_translate_coordinates(GTK_WIDGET(view), widget, 0, 0, &view_x, &view_y);
  state.webview_position = {physical(view_x, scale), physical(view_y, scale)};
  state.webview_size = {physical(gtk_widget_get_allocated_width(GTK_WIDGET(view)), scale),
                        physical(gtk_widget_get_allocated_height(GTK_WIDGET(view)), scale)};
  state.focused = gtk_window_is_active(window) != FALSE;
  state.visible = gtk_widget_get_visible(widget) != FALSE;
  state.decorated = gtk_window_get_decorated(window) != FALSE;
  state.resizable = gtk_window_get_resizable(window) != FALSE;
  state.maximizable = maximizable;
  state.minimizable = minimizable;
  state.closable = gtk_window_get_deletable(window) != FALSE;
  state.enabled = gtk_widget_get_sensitive(widget) != FALSE;
  state.theme = prefers_dark() ? "dark" : "light";
  return state;
}

std::vector<shell::Monitor> display_monitors() {
  std::vector<shell::Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // The primary monitor goes first and the loop skips it, so it is not listed twice. With no
  // primary, the loop adds them all in GDK's order.
  if (primary != nullptr) monitors.push_back(monitor_of(primary));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != primary) monitors.push_back(monitor_of(monitor));
  }
  return monitors;
}

std::optional<shell::PhysicalPosition> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  // Each step is taken only if the one before gave something, so a missing display, seat or
  // pointer ends in nullopt.
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  GdkScreen* screen = nullptr;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // Uses the scale of the monitor at the pointer, to agree with monitor_of: 300, 200 at scale 2
  // becomes 600, 400.
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return shell::PhysicalPosition{physical(x, scale), physical(y, scale)};
}

std::optional<std::filesystem::path> known_folder(shell::KnownFolder folder) {
  using shell::KnownFolder;
  const std::filesystem::path home = g_get_home_dir();
  switch (folder) {
    case KnownFolder::home:
      return home;
    case KnownFolder::audio:
      return special(G_USER_DIRECTORY_MUSIC);
    case KnownFolder::cache:
      return std::filesystem::path(g_get_user_cache_dir());
    case KnownFolder::config:
      return std::filesystem::path(g_get_user_config_dir());
    case KnownFolder::data:
    case KnownFolder::local_data:
      return std::filesystem::path(g_get_user_data_dir());
    case KnownFolder::desktop:
      return special(G_USER_DIRECTORY_DESKTOP);
    case KnownFolder::document:
      return special(G_USER_DIRECTORY_DOCUMENTS);
    case KnownFolder::download:
      return special(G_USER_DIRECTORY_DOWNLOAD);
    case KnownFolder::font:
      return std::filesystem::path(g_get_user_data_dir()) / "fonts";
    case KnownFolder::picture:
      return special(G_USER_DIRECTORY_PICTURES);
    case KnownFolder::public_share:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case KnownFolder::runtime: {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // the environment is not written while the program runs
      // Null is tested before the first character is read; an unset, empty or relative value gives
      // nullopt.
      if (runtime == nullptr || *runtime != '/') return std::nullopt;
      return std::filesystem::path(runtime);
    }
    case KnownFolder::temp:
      return std::filesystem::path(g_get_tmp_dir());
    case KnownFolder::templates:
      return special(G_USER_DIRECTORY_TEMPLATES);
    case KnownFolder::video:
      return special(G_USER_DIRECTORY_VIDEOS);
    case KnownFolder::executable: {
      const char* bin = std::getenv("XDG_BIN_HOME");  // as above
      // The same test, but with a fallback: a home of /home/reader gives /home/reader/.local/bin.
      if (bin != nullptr && *bin == '/') return std::filesystem::path(bin);
      return home / ".local" / "bin";
    }
    case KnownFolder::resource: {
      std::error_code error;
      // This link points to the running program, so the result is the folder that holds it. The
      // error_code overload reports a failure here instead of throwing.
      const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) return std::nullopt;
      return program.parent_path();
    }
  }
  return std::nullopt;
}

// Asks the loaded libraries at run time, so the text can differ from the versions the program was
// compiled against.
std::string toolkit_versions() {
  return "GTK " + std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) + "." +
         std::to_string(gtk_get_micro_version()) + ", WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
}

}  // namespace leafmark::platform::gtk
