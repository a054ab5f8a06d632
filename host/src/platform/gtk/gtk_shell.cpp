// The Linux shell: a GTK 3 window holding a WebKitGTK 4.1 web view that shows the embedded page on the
// host's own scheme, carries its commands to the bridge and keeps it on its own origin.
#include "platform/platform.hpp"

#include "core/answer_buffers.hpp"
#include "core/freed_memory.hpp"
#include "core/version.hpp"
#include "serving/asset_server.hpp"
#include "serving/page_bridge.hpp"
#include "platform/gtk/handles.hpp"
#include "platform/gtk/menus.hpp"
#include "platform/gtk/renderer_recovery.hpp"
#include "platform/gtk/window_state.hpp"
#include "platform/posix/relaunch.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

namespace leafmark::platform {
namespace {

// The scheme registered with the web context. The page's origin has to use it, or its loads would
// not reach on_scheme_request.
constexpr const char* kScheme = "leafmark";
// One name in three places: the marker script posts to it, the content manager registers it and
// the signal's detail repeats it. They must agree, or commands from the page arrive nowhere.
constexpr const char* kMessageHandler = "leafmark";

// Reads this process's arguments, program path included, for the relaunch. The kernel ends each
// one with a zero byte, so "app\0--x\0" gives two entries, and an empty argument survives as an
// empty string. An unreadable file gives an empty list.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is emptied before the next argument is
      // gathered.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return arguments;
}

class GtkShell;

// One command's answer on its way to the main loop. It owns one reference each to the reply and
// the script context, so deleting it releases both; on_reply_ready does that on the main loop
// after answering.
struct PendingReply {
  GtkShell* shell = nullptr;
  gtk::ScriptReplyRef reply;
  gtk::GObjectRef<JSCContext> js;
  // Either the answer's text or the error whose message rejects the page's call.
  Result<std::string> answer_text;
  bool large = false;
};

// One channel message on its way to the main loop, already turned into JSON text so that nothing
// refers to the sender's tree any more. on_channel_message takes ownership and deletes it.
struct PendingChannelMessage {
  GtkShell* shell = nullptr;
  std::uint32_t id = 0;
  std::string payload;
};

/// Bytes that own `text`, so it is not copied again; its room is kept for a later answer when they go.
gtk::GBytesRef owned_bytes(std::string text) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): freed with the bytes
  auto* owned = new std::string(std::move(text));
  // The address is taken from the string on the heap, not from the parameter: a short string keeps
  // its characters inside the object itself, so they would not stay in place through a move.
  return gtk::GBytesRef(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) {
        const std::unique_ptr<std::string> going(static_cast<std::string*>(p));
        answer_buffers::give_back(std::move(*going));
      },
      owned));
}

/// Adds `key` → `value` to a vardict builder (what "{sv}" would add, without the vararg call).
void add_entry(GVariantBuilder* builder, const char* key, GVariant* value) {
  // The new variants are floating references which the entry and then the builder take over, so
  // nothing is released here. A caller passing a value it already owns must still release its own
  // reference.
  g_variant_builder_add_value(builder,
                              g_variant_new_dict_entry(g_variant_new_string(key), g_variant_new_variant(value)));
}

// The toolkit's signals and timers call static members that receive the shell as a raw pointer.
// The object must therefore stay at one address, which is why it can be neither copied nor moved,
// and must outlive the sources that hold it. The main_ fields describe the open window and are
// cleared together when it goes.
class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellSettings settings) : settings_(std::move(settings)) {}
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;
  GtkShell(GtkShell&&) = delete;
  GtkShell& operator=(GtkShell&&) = delete;
  ~GtkShell() override {
    // A waiting timer holds a raw pointer to this object and would fire on a dead shell.
    // on_trim_due zeroes the id before it ends, so a nonzero id still names a live source.
    if (trim_source_ != 0) g_source_remove(trim_source_);
  }

  // Does not return: the exit steps run first, while the program is still whole, then the process
  // ends. Before open_windows has set the core there are no steps to run.
  Result<void> exit(int code) override {
    if (core_ != nullptr) core_->exit_steps().run();
    std::exit(code);  // the exit steps have stopped every worker
  }

  // The exit steps come before the relaunch, so the new process does not start while this one is
  // still working through them. Control comes back to the caller only when the relaunch fails.
  Result<void> restart() override {
    if (core_ != nullptr) core_->exit_steps().run();
    if (auto started = posix::relaunch_self(own_arguments()); !started) return started;
    std::exit(0);  // as above
  }

  // The payload becomes text on the calling thread, so the main loop only has to pass it on and
  // the caller may drop its tree at once.
  void deliver_channel_message(std::uint32_t id, const Json& payload) override {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): handed to the main loop
    auto* pending = new PendingChannelMessage{this, id, to_json_text(payload)};
    // Queued in order on the main loop, so messages leave in the order they were sent.
    g_main_context_invoke(nullptr, &GtkShell::on_channel_message, pending);
  }

  // Stores the core first, because on_command_message refuses commands while it is null. The web
  // context comes before the windows since each view is created in it. Windows marked not to be
  // created are skipped, and the first failure ends the start.
  Result<void> open_windows(HostCore& core) override {
    core_ = &core;
    if (gtk_init_check(nullptr, nullptr) == FALSE) return make_error("no display is available for the window");
    if (auto made = make_web_context(); !made) return made;
    for (const auto& window : settings_.context->windows) {
      if (!window.create) continue;
      if (auto opened = open_window(window); !opened) return opened;
    }
    return {};
  }

  // Blocks until on_window_destroyed sees the last window go and quits the loop.
  int run_event_loop() override {
    gtk_main();
    return 0;
  }

  // --- the desktop of the shell's services (called on the main thread) -----------------------------------

  [[nodiscard]] std::vector<std::string> window_labels() const override {
    if (main_window_ == nullptr) return {};
    return {main_label_};
  }

  [[nodiscard]] Result<shell::WindowState> window_state(std::string_view label) const override {
    if (!is_main(label)) return make_error("window not found");
    return gtk::window_state_of(GTK_WINDOW(main_window_), main_view_, main_maximizable_, main_minimizable_);
  }

  // Asks the toolkit for the present state instead of remembering it, so a change made with the
  // title bar's own button is taken into account.
  Result<void> toggle_maximize(std::string_view label) override {
    if (!is_main(label)) return make_error("window not found");
    if (gtk_window_is_maximized(GTK_WINDOW(main_window_)) != FALSE) {
      gtk_window_unmaximize(GTK_WINDOW(main_window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(main_window_));
    }
    return {};
  }

  // A window without developer tools answers success and does nothing, so the caller cannot tell
  // from the result whether an inspector appeared.
  Result<void> toggle_devtools(std::string_view label) override {
    if (!is_main(label)) return make_error("window not found");
    // Only a build whose window allows developer tools has an inspector to open.
    if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(main_view_)) == FALSE) return {};
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(main_view_);
    if (inspector_open_) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    inspector_open_ = !inspector_open_;
    return {};
  }

  [[nodiscard]] std::vector<shell::Monitor> monitors() const override { return gtk::display_monitors(); }

  [[nodiscard]] Result<shell::PhysicalPosition> cursor_position() const override {
    auto at = gtk::pointer_position();
    if (!at) return make_error("the pointer's position is not known");
    return *at;
  }

  [[nodiscard]] std::optional<std::filesystem::path> known_folder(shell::KnownFolder folder) const override {
    return gtk::known_folder(folder);
  }

  [[nodiscard]] std::string shell_version() const override { return gtk::toolkit_versions(); }

  // Replaces the window's menu bar. Destroying the old bar also takes it out of the box, so the
  // new one never shares the window with it.
  Result<void> set_window_menu(std::string_view label, const shell::MenuEntry& menu,
                               shell::MenuActivation activated) override {
    if (!is_main(label)) return make_error("window not found");
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    menu_bar_ = gtk::build_menu_bar(menu, main_view_, activated);
    gtk_box_pack_start(GTK_BOX(main_box_), menu_bar_, FALSE, FALSE, 0);
    // Puts the bar at the head of the box's child list; the page was packed from the other end and
    // takes the remaining room.
    gtk_box_reorder_child(GTK_BOX(main_box_), menu_bar_, 0);
    return {};
  }

  // Opens a context menu over the page, at the given point or else at the pointer. The call
  // returns while the menu is still open; a choice reaches the caller through the activation
  // callback.
  Result<void> popup_menu(std::string_view label, const shell::MenuEntry& menu,
                          std::optional<shell::PhysicalPosition> at, shell::MenuActivation activated) override {
    if (!is_main(label)) return make_error("window not found");
    GtkWidget* popup = gtk::build_popup_menu(menu, main_view_, activated);
    // Ties the menu to the page's widget, which gives it a screen and a parent window to open on.
    gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(main_view_), nullptr);
    // The menu goes when it closes.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
                       // Destruction waits for an idle turn because GTK closes a menu before it
                       // activates the chosen item. Destroying it right here would take the item
                       // away before its handler ran.
                       g_idle_add(
                           [](gpointer widget) {
                             gtk_widget_destroy(GTK_WIDGET(widget));
                             return G_SOURCE_REMOVE;
                           },
                           closed);
                     }),
                     nullptr);
    // A view that is not realized has no surface to measure from, so the menu then opens at the
    // pointer even if a point was given.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(main_view_));
    if (at && surface != nullptr) {
      // A one-pixel rectangle stands for the point. With north-west on both sides, the menu's top
      // left corner meets it: a point at 120, 80 puts that corner at 120, 80.
      const GdkRectangle point{static_cast<int>(at->x), static_cast<int>(at->y), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
    return {};
  }

 private:
  // Sets up what the windows share: storage folders, the page's scheme and the download and
  // automation signals. It has to finish before a view loads anything, or the first request for
  // the page would find no handler.
  Result<void> make_web_context() {
    const auto data_dir = settings_.profile_dir / "webview";
    const auto cache_dir = settings_.profile_dir / "cache";
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): GObject's property constructor
    const gtk::GObjectRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    // The context takes its own reference to the data manager, so the local one may go at the end
    // of this function.
    web_context_ = webkit_web_context_new_with_website_data_manager(data.get());
    if (web_context_ == nullptr) return make_error("the web view's context could not be created");
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Secure lets the page use web features that browsers keep for secure contexts; CORS-enabled
    // lets requests to the scheme take part in cross-origin checks instead of being refused
    // outright.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(web_context_, kScheme, &GtkShell::on_scheme_request, this, nullptr);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(&GtkShell::on_download_started), this);
    // Without this setting no driver can start a session, and the views are created as not
    // controlled by automation to match.
    if (settings_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
    return {};
  }

  // Builds one window from the inside out: content manager with script and message handler, then
  // the view and its signals, then the window around it. Loading comes last, so the page's first
  // script and first command find everything connected and the main_ fields filled.
  Result<void> open_window(const WindowConfig& config) {
    // One user-content manager per web view, so a message names its window.
    const gtk::GObjectRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The marker script, which is built with the run's secret, goes only into top-level documents
    // under the page's own origin. WebKit reads the pattern list up to a null entry.
    const std::string allowed = settings_.local_origin + "/*";
    const std::array<const char*, 2> allow_list{allowed.c_str(), nullptr};
    const std::string script = marker_script(settings_.run_secret, kMessageHandler);
    {
      const gtk::UserScriptRef marker(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                             allow_list.data(), nullptr));
      webkit_user_content_manager_add_script(content.get(), marker.get());
    }
    // The null world name means the page's own script world, so the page's scripts can see the
    // handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kMessageHandler, nullptr);
    // The detail after "::" limits the signal to this handler's messages: here it reads
    // "script-message-with-reply-received::leafmark".
    const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(&GtkShell::on_command_message), this);

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): GObject's property constructor
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                              content.get(), "is-controlled-by-automation",
                                              settings_.automation ? TRUE : FALSE, nullptr));
    // Must come before the load below, so the page's first document already runs under these
    // settings.
    configure_settings(webkit_web_view_get_settings(view), config);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShell::on_permission_request), this);
    gtk::watch_renderer(view);
    // window.close() or a driver closing the window: the web view asks, the window goes.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closing, gpointer) {
                       // For a widget outside a window this call answers the topmost widget it
                       // finds, hence the type check before destroying it.
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(closing));
                       if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
                     }),
                     nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    // One configured minimum is enough to set the hint, and the other side becomes 0: a minimum
    // width of 400 alone gives 400 by 0.
    if (config.min_width || config.min_height) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(config.min_width.value_or(0));
      hints.min_height = static_cast<int>(config.min_height.value_or(0));
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations ? TRUE : FALSE);
    set_window_icon(GTK_WINDOW(window));
    // A box, so a menu bar can go above the page.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkShell::on_window_destroyed), this);
    // From here on is_main accepts this window's label and messages from the page are answered.
    // on_window_destroyed undoes the pointers.
    main_view_ = view;
    main_window_ = window;
    main_box_ = box;
    main_label_ = config.label;
    main_maximizable_ = config.maximizable;
    main_minimizable_ = config.minimizable;
    // Paired with the decrement in on_window_destroyed; the loop ends when the count is back at 0.
    ++open_windows_;
    gtk_widget_show_all(window);
    const std::string start = settings_.local_origin + "/" + config.url;
    webkit_web_view_load_uri(view, start.c_str());
    return {};
  }

  // Applies the window's configuration and the fixed choices to the view's settings. Developer
  // tools stay off when the configuration does not mention them, and toggle_devtools then does
  // nothing.
  static void configure_settings(WebKitSettings* web, const WindowConfig& config) {
    webkit_settings_set_enable_javascript(web, config.javascript_disabled ? FALSE : TRUE);
    webkit_settings_set_enable_media_stream(web, TRUE);
    webkit_settings_set_enable_mediasource(web, TRUE);
    // A script cannot open windows by itself. A window asked for through a click still arrives in
    // on_decide_policy, which decides what becomes of it.
    webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
    webkit_settings_set_enable_developer_extras(web, config.devtools.value_or(false) ? TRUE : FALSE);
    // The page is cards, tables and 2D charts: drawn without the GPU it looks the same, and its web process
    // keeps no compositing surfaces (about 120 MiB less with a large library).
    webkit_settings_set_hardware_acceleration_policy(web, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // navigator.storage needs the Storage API features.
    const gtk::FeatureListRef features(webkit_settings_get_all_features());
    // Features are looked up by identifier, so a WebKit that lacks one of them simply leaves
    // nothing to switch on. The entries belong to the list and are not released one by one.
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
      const std::string_view id = webkit_feature_get_identifier(feature);
      if (id == "StorageAPI" || id == "StorageAPIEstimate") webkit_settings_set_feature_enabled(web, feature, TRUE);
    }
  }

  // Leaves the toolkit's default icon when there is no image or when its pixels fall short. A 32
  // by 32 icon needs 32 * 32 * 4 = 4096 bytes; with fewer the toolkit would read past the end.
  void set_window_icon(GtkWindow* window) const {
    const RgbaImage& icon = settings_.context->default_window_icon;
    if (icon.width == 0 || icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4) return;
    // The pixbuf borrows the pixels without copying them and the window keeps a reference to it,
    // so the context's icon must stay unchanged for as long as the window can use it.
    const gtk::GObjectRef<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                 static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_icon(window, pixbuf.get());
  }

  // The gate for calls that name a window. A true answer also means that the view and the box
  // exist, because they are set and cleared together with the window, so callers use them without
  // further checks.
  [[nodiscard]] bool is_main(std::string_view label) const { return main_window_ != nullptr && label == main_label_; }

  [[nodiscard]] bool view_is_local(WebKitWebView* view) const {
    // The address is null until the view has begun to load something; such a view does not count
    // as local.
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && is_local_uri(settings_.local_origin, uri);
  }

  // --- serving -----------------------------------------------------------------------------------------

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_local_uri(self->settings_.local_origin, uri)) {
      const gtk::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the application's origin"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    // Cuts the origin off: the origin followed by "/app.js" leaves "/app.js", and the bare origin
    // leaves nothing, which becomes "/".
    std::string path = uri.substr(self->settings_.local_origin.size());
    if (path.empty()) path = "/";
    auto served = serve_asset(self->settings_.context->assets, path);
    if (!served) {
      const gtk::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.message().c_str()));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): freed with the bytes
    auto* body = new std::vector<std::uint8_t>(std::move(served->body));
    const gtk::GBytesRef bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
    const gtk::GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const gtk::GObjectRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    // The policy travels with each asset as a header, and an application without one sends no such
    // header.
    if (const auto& policy = self->settings_.context->security.csp) {
      // Owned by the response from here on.
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
      webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  // --- commands ----------------------------------------------------------------------------------------

  static gboolean on_command_message(WebKitUserContentManager* /*content*/, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    // After the window is gone, before the core is known, or for a value that is not a string, the
    // call is refused without looking at its content.
    if (self->main_view_ == nullptr || self->core_ == nullptr || jsc_value_is_string(value) == FALSE) {
      webkit_script_message_reply_return_error_message(reply, std::string(kForeignCallerText).c_str());
      return TRUE;
    }
    gtk::GCharPtr text(jsc_value_to_string(value));
    const std::string_view message(text.get());
    // Measured now because the text is released before the answer exists, and a large question
    // matters for the memory trim as much as a large answer.
    const bool large_message = message.size() >= kLargeMessageBytes;
    const char* view_uri = webkit_web_view_get_uri(self->main_view_);
    auto checked = read_page_message(self->settings_.run_secret, self->settings_.local_origin,
                                     view_uri != nullptr ? view_uri : "", message);
    // The page's text goes now, before the command runs.
    text.reset();
    // From here on neither the text nor the view onto it may be used; what is still needed lives
    // in the checked result.
    if (!checked) {
      webkit_script_message_reply_return_error_message(reply, checked.message().c_str());
      return TRUE;
    }
    // A single command that could not be read fails the whole call. In a batch the error keeps its
    // place in the list instead, so the other commands still run and the answers line up with the
    // questions.
    if (!checked->batch && !checked->commands.front()) {
      webkit_script_message_reply_return_error_message(reply, checked->commands.front().message().c_str());
      return TRUE;
    }
    std::vector<Result<CommandRequest>> requests;
    requests.reserve(checked->commands.size());
    for (auto& command : checked->commands) {
      if (!command) {
        requests.emplace_back(command.error());
        continue;
      }
      CommandRequest request;
      request.command = std::move(command->command);
      request.args = std::move(command->args);
      // The window's one web view carries the window's label.
      request.caller.window_label = self->main_label_;
      request.caller.webview_label = self->main_label_;
      request.caller.origin = self->settings_.local_origin;
      requests.emplace_back(std::move(request));
    }
    // The signal only lends the reply and the value's context, while the answer comes after this
    // handler has returned, so both get a reference of their own.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    // The answer goes back to the main loop once it is text; the reply and the context are released there.
    const auto answer_with = [self, reply, js, large_message](Result<std::string> text) {
      const bool large = large_message || (text && text->size() >= kLargeMessageBytes);
      // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): handed to the main loop
      auto* pending =
          new PendingReply{self, gtk::ScriptReplyRef(reply), gtk::GObjectRef<JSCContext>(js), std::move(text), large};
      // On another thread this queues the callback for the main loop; on the thread that owns the
      // loop it may run at once, before this call returns.
      g_main_context_invoke(nullptr, &GtkShell::on_reply_ready, pending);
    };
    if (checked->batch) {
      // Each command runs and answers as its own; the page gets their answers together.
      self->core_->bridge().invoke_batch(std::move(requests),
                                         [answer_with](std::string answers) { answer_with(std::move(answers)); });
      return TRUE;
    }
    self->core_->bridge().invoke(std::move(*requests.front()), [answer_with](Result<Answer> result) {
      // The answer becomes text here, off the main loop, and its tree is freed before the text travels on.
      Result<std::string> answer =
          result ? Result<std::string>(std::move(result).value().text()) : Result<std::string>(result.error());
      result = make_error("");
      answer_with(std::move(answer));
    });
    return TRUE;
  }

  // Settles the page's promise on the main loop. It must answer that it is done: the pending reply
  // is deleted on the first run, so a second run would use freed memory.
  static gboolean on_reply_ready(gpointer pending_pointer) {
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(pending_pointer));
    if (pending->answer_text) {
      // Made from the bytes as they are: the answer is ASCII, which becomes a string of one byte a character
      // in one copy, where a C string would first be widened to two bytes a character and copied twice.
      const gtk::GObjectRef<JSCValue> answer(jsc_value_new_string_from_bytes(
          pending->js.get(), owned_bytes(std::move(pending->answer_text.value())).get()));
      webkit_script_message_reply_return_value(pending->reply.get(), answer.get());
    } else {
      webkit_script_message_reply_return_error_message(pending->reply.get(), pending->answer_text.message().c_str());
    }
    const bool large = pending->large;
    // Copied out first, because the reset below deletes the struct. Releasing the answer before
    // the trim is scheduled means its memory is already free when the trim runs.
    GtkShell* self = pending->shell;
    pending.reset();
    if (large) self->return_freed_memory_when_quiet();
    return G_SOURCE_REMOVE;
  }

  // What large arguments and answers took on the way is given back once they stop coming: a trim walks
  // every arena and costs the main loop more than a page of the library's rows, so it runs once after a
  // run of them (the whole read), not after each.
  void return_freed_memory_when_quiet() {
    last_large_message_us_ = g_get_monotonic_time();
    if (trim_source_ == 0) trim_source_ = g_timeout_add(kQuietBeforeTrimMs, &GtkShell::on_trim_due, this);
  }

  static gboolean on_trim_due(gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    // With large answers at 0 ms and 250 ms, the timer due at 300 ms sees only 50 ms of quiet and
    // stays; at 600 ms it sees 350 ms and trims. The limit is in milliseconds and the clock in
    // microseconds, hence the factor 1000.
    if (g_get_monotonic_time() - self->last_large_message_us_ < gint64{kQuietBeforeTrimMs} * 1000) {
      return G_SOURCE_CONTINUE;
    }
    // Cleared before the source ends, so the next large answer starts a new timer and the
    // destructor does not remove a finished one.
    self->trim_source_ = 0;
    return_freed_memory();
    return G_SOURCE_REMOVE;
  }

  // Hands one channel message to the page by calling its delivery function. The outcome is not
  // awaited, and a message that arrives after the window closed is dropped.
  static gboolean on_channel_message(gpointer pending_pointer) {
    std::unique_ptr<PendingChannelMessage> pending(static_cast<PendingChannelMessage*>(pending_pointer));
    GtkShell* self = pending->shell;
    if (self->main_view_ == nullptr) return G_SOURCE_REMOVE;
    // The data travel as arguments, never as script text.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    add_entry(&arguments, "secret", g_variant_new_string(self->settings_.run_secret.c_str()));
    add_entry(&arguments, "id", g_variant_new_int32(static_cast<gint32>(pending->id)));
    add_entry(&arguments, "message", g_variant_new_string(pending->payload.c_str()));
    // The names in the call are the keys of the entries added above: WebKit passes each entry to
    // the function body as an argument of that name, so both must change together.
    const std::string body =
        std::string("return window.") + std::string(kChannelDeliveryFunction) + "(secret, id, message);";
    // The length -1 means the body ends at its zero byte, and the null world name runs it in the
    // page's own world, where the delivery function lives. The call takes over the finished
    // dictionary, which is still floating.
    webkit_web_view_call_async_javascript_function(self->main_view_, body.c_str(), -1,
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
    return G_SOURCE_REMOVE;
  }

  // --- navigation, permissions, downloads -------------------------------------------------------------

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Other decisions, such as the one on a response, are left to WebKit's default.
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string& origin = self->settings_.local_origin;
    // Blank and srcdoc documents are used by frames and carry no origin in their address. The
    // slash after the blob's origin matters: without it a longer name that merely begins with the
    // origin would match too.
    const bool local = is_local_uri(origin, uri) || uri == "about:blank" || uri == "about:srcdoc" ||
                       uri.starts_with("blob:" + origin + "/");
    // A local address that asks for a new window falls through and is ignored, since the shell
    // makes no second view for it.
    if (local && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Everything else stays out of the web view; a link the reader follows to the web opens in the browser.
    if ((uri.starts_with("https://") || uri.starts_with("http://")) &&
        webkit_navigation_action_is_user_gesture(action) != FALSE) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri.c_str(), GDK_CURRENT_TIME, nullptr);
    }
    // Also reached after the link was handed to the browser, so the view stays on the page it
    // shows.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Grants camera and microphone requests while the view shows the page's own origin, and denies
  // other kinds, such as location or notifications. TRUE tells WebKit that the request has been
  // decided.
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && self->view_is_local(view)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  // Downloads are announced by the context, one object each, so the question of where to save is
  // connected anew for every one.
  static void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer self_pointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkShell::on_decide_destination), self_pointer);
  }

  // Asks the reader where to save. The dialog runs its own loop inside this handler, so other
  // events, replies among them, are still served while it is open, and the destination is known
  // when the handler returns.
  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    const gtk::GObjectRef<GtkFileChooserNative> chooser(
        gtk_file_chooser_native_new("Save", self->main_window_ != nullptr ? GTK_WINDOW(self->main_window_) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The folder is null when the desktop defines no downloads folder; the dialog then opens
    // wherever it would by default.
    if (downloads != nullptr) gtk_file_chooser_set_current_folder(files, downloads);
    if (suggested != nullptr) gtk_file_chooser_set_current_name(files, suggested);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
      const gtk::GCharPtr uri(gtk_file_chooser_get_uri(files));
      // The dialog has already asked before replacing a file, so the download must be told that an
      // existing one may be overwritten.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, uri.get());
    } else {
      webkit_download_cancel(download);
    }
    return TRUE;
  }

  // --- automation (tests only) -------------------------------------------------------------------------

  static void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                                    gpointer self_pointer) {
    const gtk::ApplicationInfoRef info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "Leafmark");
    const auto* self = static_cast<GtkShell*>(self_pointer);
    // Only the three numbers are reported: "1.2.3-beta.1" is announced as 1.2.3, and a version
    // that cannot be read as 0.0.0.
    const SemVer version = parse_semver(self->settings_.context->version).value_or(SemVer{});
    webkit_application_info_set_version(info.get(), version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_view), self_pointer);
  }

  // Gives the driver the view that is already open instead of a new one, so a test works on the
  // real window. The answer is null once that window has closed.
  static WebKitWebView* on_automation_view(WebKitAutomationSession* /*session*/, gpointer self_pointer) {
    return static_cast<GtkShell*>(self_pointer)->main_view_;
  }

  // The toolkit destroys the view, the box and the menu bar along with the window, so the pointers
  // are cleared here. Late messages, replies and calls by label check them and stop instead of
  // touching dead widgets.
  static void on_window_destroyed(GtkWidget* /*window*/, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    self->main_view_ = nullptr;
    self->main_window_ = nullptr;
    self->main_box_ = nullptr;
    self->menu_bar_ = nullptr;
    if (--self->open_windows_ == 0) gtk_main_quit();
  }

  ShellSettings settings_;
  // Borrowed from the program, and null until open_windows.
  HostCore* core_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  GtkWidget* main_window_ = nullptr;
  GtkWidget* main_box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  std::string main_label_;
  bool main_maximizable_ = true;
  bool main_minimizable_ = true;
  bool inspector_open_ = false;
  int open_windows_ = 0;
  static constexpr guint kQuietBeforeTrimMs = 300;
  // The waiting trim timer, or 0 when there is none.
  guint trim_source_ = 0;
  // Monotonic time in microseconds, so setting the system clock does not disturb the quiet period.
  gint64 last_large_message_us_ = 0;
};

}  // namespace

std::unique_ptr<Shell> make_shell(ShellSettings settings) { return std::make_unique<GtkShell>(std::move(settings)); }

}  // namespace leafmark::platform
