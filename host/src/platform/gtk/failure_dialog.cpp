// The start-up failure dialog: a reader who starts the program from a menu has no terminal to read the report in.
#include "platform/platform.hpp"

#include <gtk/gtk.h>

namespace leafmark::platform {

void show_failure_dialog(const std::string& title, const std::string& message, const std::string& details) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) return;
  // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): GTK's printf-style constructor
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", message.c_str());
  // NOLINTEND(cppcoreguidelines-pro-type-vararg)
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): as above
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending() != FALSE) gtk_main_iteration();
}

}  // namespace leafmark::platform
