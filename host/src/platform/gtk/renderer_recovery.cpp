/*
 * Decides what happens when a web view's web process ends, by how long ago the previous end was.
 * watch_renderer ties a Watch to the view; on_terminated notes the time there and reloads or calls
 * show_message, which opens the dialog and returns at once, leaving the answer to
 * on_dialog_response. The signal handler gets the Watch as its argument, while the dialog's
 * handler looks it up by the view's data key, so both spellings of that key must match.
 */
#include "platform/gtk/renderer_recovery.hpp"

#include <gtk/gtk.h>

#include <iostream>

namespace leafmark::platform::gtk {
namespace {

constexpr gint64 kRepeatWindowMicroseconds = 60LL * 1000 * 1000;
constexpr const char* kDialogTitle = "Leafmark: the page stopped";

// last_end is in monotonic microseconds, 0 meaning no end so far; dialog is set while a message
// waits for its answer.
struct Watch {
  gint64 last_end = 0;
  GtkWidget* dialog = nullptr;
};

void on_dialog_response(GtkDialog* dialog, gint response, gpointer view_pointer) {
  auto* view = WEBKIT_WEB_VIEW(view_pointer);
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), "leafmark-renderer-watch"));
  // Cleared so that a later failure can open a new dialog; show_message does nothing while this is
  // set.
  if (watch != nullptr) watch->dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == GTK_RESPONSE_ACCEPT) webkit_web_view_reload(view);
}

void show_message(WebKitWebView* view, Watch& watch) {
  if (watch.dialog != nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): GTK's dialog constructor
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "The library page stopped working again");
  // NOLINTEND(cppcoreguidelines-pro-type-vararg)
  gtk_message_dialog_format_secondary_text(  // NOLINT(cppcoreguidelines-pro-type-vararg): GTK's text setter
      GTK_MESSAGE_DIALOG(dialog),
      "The process that shows the page ended twice within a minute. Your books are saved. Reload the page to go on.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Reload", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
  g_signal_connect(dialog, "response", G_CALLBACK(&on_dialog_response), view);
  watch.dialog = dialog;
  gtk_widget_show_all(dialog);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer watch_pointer) {
  // The program ended the process itself, so this is neither counted nor followed by a reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* watch = static_cast<Watch*>(watch_pointer);
  const gint64 now = g_get_monotonic_time();
  // Ends at 10 s and 50 s are 40 s apart and count as a repeat; after ends at 10 s and 80 s the
  // page is simply reloaded. The time is stored either way, so a third end is measured from the
  // second.
  const bool again = watch->last_end != 0 && now - watch->last_end < kRepeatWindowMicroseconds;
  watch->last_end = now;
  std::cerr << "the page's web process ended ("
            << (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit" : "it crashed") << "); "
            << (again ? "the second time within a minute, asking the reader" : "reloading the page") << "\n";
  if (again) {
    show_message(view, *watch);
  } else {
    webkit_web_view_reload(view);
  }
}

}  // namespace

// Call it once per view: storing under the same key again frees the first Watch while the first
// handler still points to it.
void watch_renderer(WebKitWebView* view) {
  auto* watch = new Watch();  // NOLINT(cppcoreguidelines-owning-memory): owned by the view, freed with it
  g_object_set_data_full(G_OBJECT(view), "leafmark-renderer-watch", watch,
                         // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
                         [](gpointer data) { delete static_cast<Watch*>(data); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_terminated), watch);
}

}  // namespace leafmark::platform::gtk
