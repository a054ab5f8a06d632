// Baseline for the desktop benchmark: a bare GTK window whose WebKitGTK view loads an empty page from a
// scheme of its own, driven the same way as Leafmark (automation is always on: it exists only for the bench)
// and drawing as Leafmark does, without the GPU, so its memory is the floor of a program that draws so.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

WebKitWebView* view = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer /*unused*/) {
  static const char kPage[] = "<!doctype html><html><head><title>bare</title></head><body></body></html>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

WebKitWebView* automation_view(WebKitAutomationSession* /*session*/, gpointer /*unused*/) { return view; }

void automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer /*unused*/) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", TRUE, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "bare://app/index.html");
  gtk_main();
  return 0;
}
