// What the shell's own services (window, web view, path, menu) need from the desktop: window state, monitors,
// known folders and menus, asked through this interface so the core never sees the toolkit.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark::shell {

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1;
};

/// One window as the desktop shows it now (physical pixels), with its web view's place inside it.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position;
  PhysicalSize inner_size;
  PhysicalPosition outer_position;
  PhysicalSize outer_size;
  PhysicalPosition webview_position;
  PhysicalSize webview_size;
  double scale_factor = 1;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool visible = true;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  /// "light" or "dark".
  std::string theme = "light";
};

/// The user's folders the desktop knows; the application's own folders are derived from them.
enum class KnownFolder {
  home,
  audio,
  cache,
  config,
  data,
  local_data,
  desktop,
  document,
  download,
  font,
  picture,
  public_share,
  runtime,
  temp,
  templates,
  video,
  executable,
  resource
};

/// A menu as the desktop draws it: items with their ids, submenus nested.
struct MenuEntry {
  enum class Kind { item, check, submenu, separator, predefined };
  Kind kind = Kind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;
  std::vector<MenuEntry> children;
};

/// Called with the id of the menu item the reader chose.
using MenuActivation = std::function<void(const std::string& item_id)>;

class Desktop {
 public:
  virtual ~Desktop() = default;

  /// Labels of the open windows, in opening order.
  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
  /// The window's state now; an unknown label is an error.
  [[nodiscard]] virtual Result<WindowState> window_state(std::string_view label) const = 0;
  virtual Result<void> toggle_maximize(std::string_view label) = 0;
  /// Opens or closes the web view's inspector where the build allows one; otherwise nothing happens.
  virtual Result<void> toggle_devtools(std::string_view label) = 0;

  /// Every monitor, the primary one first.
  [[nodiscard]] virtual std::vector<Monitor> monitors() const = 0;
  [[nodiscard]] virtual Result<PhysicalPosition> cursor_position() const = 0;

  [[nodiscard]] virtual std::optional<std::filesystem::path> known_folder(KnownFolder folder) const = 0;
  /// The names and versions of the toolkit and web engine the shell runs on.
  [[nodiscard]] virtual std::string shell_version() const = 0;

  /// Shows `menu` as the window's menu bar (nothing removes it).
  virtual Result<void> set_window_menu(std::string_view label, const MenuEntry& menu, MenuActivation activated) = 0;
  /// Pops `menu` up in the window, at `at` (logical, window-relative) or under the pointer.
  virtual Result<void> popup_menu(std::string_view label, const MenuEntry& menu, std::optional<PhysicalPosition> at,
                                  MenuActivation activated) = 0;
};

}  // namespace leafmark::shell
