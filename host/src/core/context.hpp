// The application context: everything the host is built with that is not code, fixed at build time.
#pragma once

#include "core/json.hpp"
#include "core/permissions.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace leafmark {

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };

/// One window of the manifest, stored whole: every field the shell knows, set or at the shell's default.
struct WindowConfig {
  std::string label;
  std::string url;
  bool create = true;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<bool> prevent_overflow;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  bool drag_drop_enabled = true;
  std::optional<std::string> user_agent;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string build_package_name;
};

/// Only the build step reads these: where the page comes from while developing and where its built files are.
struct BuildSettings {
  std::string dev_url;
  std::string frontend_dist;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
};

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

/// The page's built files, keyed by request path ("/index.html"), each brotli-compressed, plus the script digests.
struct EmbeddedFiles {
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  std::vector<std::string> script_digests;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  bool tray_icon_configured = false;
  BuildSettings build;
  BundleSettings bundle;
  SecuritySettings security;
  /// Service name to its settings, handed to each service when it starts.
  std::map<std::string, Json, std::less<>> service_settings;
  PackageInfo package;
  RgbaImage default_window_icon;
  EmbeddedFiles assets;
  PermissionTables permissions;
  /// The capability the tables were resolved from, for diagnostics.
  std::string capability_identifier;

  /// The settings of one service, or null when the manifest has none for it.
  [[nodiscard]] const Json& settings_of(std::string_view service) const;
};

/// Builds the context from the values compiled in from config/ (generated at build time).
AppContext build_generated_context(EmbeddedFiles assets);

}  // namespace leafmark
