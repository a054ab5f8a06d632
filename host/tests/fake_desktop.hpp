// A desktop without a display for the tests and the harness: one window in the manifest's state, two
// monitors, fixed folders under /home/reader, and a record of the menus shown.
#pragma once

#include "core/context.hpp"
#include "core/shell/desktop.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace leafmark::test {

class FakeDesktop final : public shell::Desktop {
 public:
  explicit FakeDesktop(const AppContext& context);

  [[nodiscard]] std::vector<std::string> window_labels() const override;
  [[nodiscard]] Result<shell::WindowState> window_state(std::string_view label) const override;
  Result<void> toggle_maximize(std::string_view label) override;
  Result<void> toggle_devtools(std::string_view label) override;
  [[nodiscard]] std::vector<shell::Monitor> monitors() const override;
  [[nodiscard]] Result<shell::PhysicalPosition> cursor_position() const override;
  [[nodiscard]] std::optional<std::filesystem::path> known_folder(shell::KnownFolder folder) const override;
  [[nodiscard]] std::string shell_version() const override;
  Result<void> set_window_menu(std::string_view label, const shell::MenuEntry& menu,
                               shell::MenuActivation activated) override;
  Result<void> popup_menu(std::string_view label, const shell::MenuEntry& menu,
                          std::optional<shell::PhysicalPosition> at, shell::MenuActivation activated) override;

  /// The last menu shown (bar or pop-up) and its activation, to choose an item as the reader would.
  std::optional<shell::MenuEntry> shown_menu;
  shell::MenuActivation choose;
  int devtools_toggles = 0;

 private:
  mutable std::mutex mutex_;
  shell::WindowState main_;
  shell::PhysicalSize restored_;
};

}  // namespace leafmark::test
