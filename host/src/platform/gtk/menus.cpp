/*
 * Turns a tree of menu entries into GTK widgets and routes a choice back to the shell or to the
 * web view. Both builders pass the root's children to fill, which calls itself for submenus and
 * gives each item that can be chosen its own ItemAction. When GTK emits activate, on_activate
 * reads that record and runs an editing command, closes the window or calls the shell's callback
 * with the id.
 */
#include "platform/gtk/menus.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace leafmark::platform::gtk {
namespace {

// Allocated once per item that can be chosen and deleted with its signal connection. The callback
// is a copy, so it outlives the reference given to the builder; no reference is taken on the view.
struct ItemAction {
  std::string id;
  bool predefined;
  WebKitWebView* view;
  shell::MenuActivation activated;
};

struct Predefined {
  std::string_view name;
  const char* label;
  const char* editing_command;  // null: closes the window
};

constexpr std::array<Predefined, 8> kPredefined{{
    {"Copy", "Copy", WEBKIT_EDITING_COMMAND_COPY},
    {"Cut", "Cut", WEBKIT_EDITING_COMMAND_CUT},
    {"Paste", "Paste", WEBKIT_EDITING_COMMAND_PASTE},
    {"SelectAll", "Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"Undo", "Undo", WEBKIT_EDITING_COMMAND_UNDO},
    {"Redo", "Redo", WEBKIT_EDITING_COMMAND_REDO},
    {"CloseWindow", "Close Window", nullptr},
    {"Quit", "Quit", nullptr},
}};

// Matches the whole name and its case: "SelectAll" is found, "selectall" gives null.
const Predefined* predefined(std::string_view name) {
  for (const auto& item : kPredefined) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

void on_activate(GtkMenuItem* /*item*/, gpointer action_pointer) {
  const auto* action = static_cast<const ItemAction*>(action_pointer);
  if (action->predefined) {
    const Predefined* known = predefined(action->id);
    // An unknown name is still drawn, with its own text as label, but choosing it does nothing.
    if (known == nullptr) return;
    if (known->editing_command != nullptr) {
      webkit_web_view_execute_editing_command(action->view, known->editing_command);
    } else {
      // The topmost ancestor need not be a window, hence the check before closing.
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(action->view));
      if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
    }
    return;
  }
  if (action->activated) action->activated(action->id);
}

void fill(GtkMenuShell* shell, const std::vector<shell::MenuEntry>& entries, WebKitWebView* view,
          const shell::MenuActivation& activated) {
  using Kind = shell::MenuEntry::Kind;
  for (const auto& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case Kind::separator:
        item = gtk_separator_menu_item_new();
        break;
      case Kind::submenu: {
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        GtkWidget* inner = gtk_menu_new();
        fill(GTK_MENU_SHELL(inner), entry.children, view, activated);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), inner);
        break;
      }
      case Kind::check:
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        // Set before the handler is connected below: a change of state emits activate, which would
        // otherwise report a choice nobody made.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
        break;
      case Kind::predefined: {
        const Predefined* known = predefined(entry.text);
        item = gtk_menu_item_new_with_label(known != nullptr ? known->label : entry.text.c_str());
        break;
      }
      case Kind::item:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
    // Separators and submenu headers get no handler, so opening a submenu reports no id. A
    // predefined entry is known by its text, the others by their id.
    if (entry.kind != Kind::separator && entry.kind != Kind::submenu) {
      // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): freed with the signal
      auto* action = new ItemAction{entry.kind == Kind::predefined ? entry.text : entry.id,
                                    entry.kind == Kind::predefined, view, activated};
      g_signal_connect_data(
          item, "activate", G_CALLBACK(&on_activate), action,
          // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
          [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, static_cast<GConnectFlags>(0));
    }
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

GtkWidget* build_menu_bar(const shell::MenuEntry& menu, WebKitWebView* view, const shell::MenuActivation& activated) {
  GtkWidget* bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(bar), menu.children, view, activated);
  gtk_widget_show_all(bar);
  return bar;
}

GtkWidget* build_popup_menu(const shell::MenuEntry& menu, WebKitWebView* view, const shell::MenuActivation& activated) {
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu.children, view, activated);
  // On a GtkMenu this shows the items but not the menu itself, so the caller still has to pop it
  // up.
  gtk_widget_show_all(popup);
  return popup;
}

}  // namespace leafmark::platform::gtk
