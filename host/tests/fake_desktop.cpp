/*
 * Answers the host's desktop calls from fixed values and a little state, so that tests need no
 * display. The constructor fills the state from the first configured window, `toggle_maximize`
 * changes it, and `window_state` hands out a copy; both hold the mutex. Calls that take a label
 * refuse anything but "main". Menus are not drawn but kept with their activation, for a test to
 * call.
 */
#include "fake_desktop.hpp"

namespace leafmark::test {

// The context must hold at least one window, since the first is read unchecked.
FakeDesktop::FakeDesktop(const AppContext& context) {
  const WindowConfig& window = context.windows.front();
  main_.title = window.title;
  main_.inner_size = {static_cast<std::int64_t>(window.width), static_cast<std::int64_t>(window.height)};
  // The frame adds 37 on top: an inner size of 1280 by 820 gives 857 outside, and the inner
  // position starts at 80 + 37 = 117.
  main_.outer_size = {main_.inner_size.width, main_.inner_size.height + 37};
  main_.outer_position = {100, 80};
  main_.inner_position = {100, 117};
  main_.webview_size = main_.inner_size;
  main_.focused = true;
  main_.resizable = window.resizable;
  main_.maximizable = window.maximizable;
  // The size to return to when the window is no longer maximized.
  restored_ = main_.inner_size;
}

std::vector<std::string> FakeDesktop::window_labels() const { return {"main"}; }

Result<shell::WindowState> FakeDesktop::window_state(std::string_view label) const {
  if (label != "main") return make_error("window not found");
  std::lock_guard lock(mutex_);
  return main_;
}

Result<void> FakeDesktop::toggle_maximize(std::string_view label) {
  if (label != "main") return make_error("window not found");
  std::lock_guard lock(mutex_);
  main_.maximized = !main_.maximized;
  // 1920 by 1043 matches the second size listed for the first monitor in `monitors`; keep the two
  // in step.
  main_.inner_size = main_.maximized ? shell::PhysicalSize{1920, 1043} : restored_;
  main_.webview_size = main_.inner_size;
  return {};
}

Result<void> FakeDesktop::toggle_devtools(std::string_view label) {
  if (label != "main") return make_error("window not found");
  ++devtools_toggles;
  return {};
}

std::vector<shell::Monitor> FakeDesktop::monitors() const {
  // The second monitor starts at x 1920, where the first one ends, and has a scale of 2, so the
  // two differ in more than position.
  return {shell::Monitor{"FAKE-1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1043}, 1},
          shell::Monitor{"FAKE-2", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1440}, 2}};
}

Result<shell::PhysicalPosition> FakeDesktop::cursor_position() const { return shell::PhysicalPosition{10, 20}; }

std::optional<std::filesystem::path> FakeDesktop::known_folder(shell::KnownFolder folder) const {
  using shell::KnownFolder;
  const std::filesystem::path home = "/home/reader";
  switch (folder) {
    case KnownFolder::home:
      return home;
    case KnownFolder::config:
      return home / ".config";
    case KnownFolder::data:
    case KnownFolder::local_data:
      return home / ".local/share";
    case KnownFolder::cache:
      return home / ".cache";
    case KnownFolder::document:
      return home / "Documents";
    case KnownFolder::download:
      return home / "Downloads";
    case KnownFolder::temp:
      return "/tmp";
    // The one folder reported as absent, so callers can be tested against a missing folder.
    case KnownFolder::runtime:
      return std::nullopt;
    default:
      return home / "other";
  }
}

std::string FakeDesktop::shell_version() const { return "fake desktop 1"; }

Result<void> FakeDesktop::set_window_menu(std::string_view label, const shell::MenuEntry& menu,
                                          shell::MenuActivation activated) {
  if (label != "main") return make_error("window not found");
  shown_menu = menu;
  // Replaces the activation of the menu shown before, so only the latest menu can be chosen from.
  choose = std::move(activated);
  return {};
}

Result<void> FakeDesktop::popup_menu(std::string_view label, const shell::MenuEntry& menu,
                                     std::optional<shell::PhysicalPosition>, shell::MenuActivation activated) {
  // Recorded just like a window menu, and the position is dropped. `shown_menu` therefore holds
  // whichever of the two came last.
  return set_window_menu(label, menu, std::move(activated));
}

}  // namespace leafmark::test
