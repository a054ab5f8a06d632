/*
 * Keeps the trees of menu nodes that the page builds and edits by command, and gives the desktop
 * plain copies of them to draw. A node is found by its resource id, which counts only while the
 * resource table still holds that same node; parents and the menus on show own nodes too, so one
 * can outlive its id. Since the desktop has only copies, an edit to an existing node is followed
 * by `redraw`, which sends the shown menus again. A choice travels back as an item id, which
 * `activation` matches to a channel to the page.
 */
#include "core/shell/menu_service.hpp"

#include "core/channel.hpp"
#include "core/shell/arguments.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace leafmark::shell {
namespace {

// The exact, case-sensitive names `create` accepts; they are stored in `MenuNode::kind` and
// compared as text from then on.
constexpr std::array<std::string_view, 6> kKinds{"Menu", "MenuItem", "Submenu", "Predefined", "Check", "Icon"};
// The predefined items this desktop can carry out.
constexpr std::array<std::string_view, 9> kPredefined{"Separator", "Copy", "Cut",         "Paste", "SelectAll",
                                                      "Undo",      "Redo", "CloseWindow", "Quit"};

// One menu or item as the page knows it. The kind is set when the node is made and does not
// change, so checks on it stay true for the node's life.
struct MenuNode {
  std::uint32_t rid = 0;
  std::string kind;
  // The text sent to the page when the item is chosen, not the number commands use to find the
  // node; nothing here makes it unique.
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;
  std::shared_ptr<RgbaImage> icon;
  // Null when the item was made without a handler; a choice may then go to the handler of the
  // menu's root.
  std::shared_ptr<Channel> handler;
  // Shared ownership keeps a child in its menu after the page closes the child's own resource, and
  // lets one node sit in several menus.
  std::vector<std::shared_ptr<MenuNode>> items;

  [[nodiscard]] bool is_container() const { return kind == "Menu" || kind == "Submenu"; }
  // The [rid, kind] pair in which nodes are answered to the page, the same shape `references`
  // reads back.
  [[nodiscard]] Json reference() const { return Json::array({rid, kind}); }
};

// Compares nodes by address, not by id, and searches the whole tree below `tree`, which counts as
// part of itself. The recursion ends because `add_items` lets no cycle form.
bool contains(const MenuNode& tree, const MenuNode& node) {
  if (&tree == &node) return true;
  return std::any_of(tree.items.begin(), tree.items.end(), [&](const auto& child) { return contains(*child, node); });
}

// Copies the whole tree by value, so later changes to the nodes do not show until a new copy is
// sent. "MenuItem" and "Icon" keep the default kind `item`, and a root "Menu" is passed as a
// submenu like the nested ones.
MenuEntry entry_of(const MenuNode& node) {
  MenuEntry entry;
  entry.id = node.id;
  entry.text = node.text;
  entry.enabled = node.enabled;
  entry.checked = node.checked;
  entry.accelerator = node.accelerator;
  if (node.is_container()) {
    entry.kind = MenuEntry::Kind::submenu;
  } else if (node.kind == "Check") {
    entry.kind = MenuEntry::Kind::check;
  } else if (node.kind == "Predefined") {
    // A predefined node carries its name, such as "Copy", in `text`; "Separator" alone gets a kind
    // of its own.
    entry.kind = node.text == "Separator" ? MenuEntry::Kind::separator : MenuEntry::Kind::predefined;
  }
  for (const auto& child : node.items) entry.children.push_back(entry_of(*child));
  return entry;
}

// The menus of one host: the registry of nodes among the resources, and the menus the desktop shows.
class Menus {
 public:
  // The table and the desktop are held by reference and must outlive this object, and with it the
  // service whose handlers share it.
  Menus(ResourceTable& resources, std::shared_ptr<ImageRegistry> images, Desktop& desktop)
      : resources_(resources), images_(std::move(images)), desktop_(desktop) {}

  // Makes one node and answers [rid, id]. The resource is added only after the last check, so a
  // refused call leaves no node behind.
  Result<Json> create(const CommandCall& call) {
    auto kind = call.text("kind");
    if (!kind) return kind.error();
    if (std::find(kKinds.begin(), kKinds.end(), *kind) == kKinds.end())
      return call.invalid_args("kind", "unknown menu kind " + *kind);
    const Json* options = argument(call, "options");
    if (options != nullptr && !options->is_null() && !options->is_object())
      return call.invalid_args("options", "expected an object");
    // A named object rather than a temporary, because `given` is a reference that is used until
    // the end of the method.
    const Json empty = Json::object();
    const Json& given = options == nullptr || options->is_null() ? empty : *options;
    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    if (auto read = read_options(call, given, *node); !read) return read.error();
    if (node->kind == "Predefined") {
      const auto item = given.find("item");
      if (item == given.end() || !item->is_string() ||
          std::find(kPredefined.begin(), kPredefined.end(), item->get<std::string>()) == kPredefined.end()) {
        return call.invalid_args(
            "options",
            "a predefined item names one of Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, CloseWindow, Quit");
      }
      // Overwrites any "text" option: for this kind the name is what the desktop is told to carry
      // out.
      node->text = item->get<std::string>();
    }
    if (const Json* handler = argument(call, "handler"); handler != nullptr && !handler->is_null()) {
      auto channel = call.channel("handler");
      if (!channel) return channel.error();
      node->handler = std::move(*channel);
    }
    std::vector<std::shared_ptr<MenuNode>> children;
    // No check for cycles is needed here, unlike in `add_items`: the node is new, so none of its
    // children can already hold it.
    if (const auto items = given.find("items"); items != given.end() && !items->is_null()) {
      if (!node->is_container()) return call.invalid_args("options", "only a menu or submenu has items");
      auto found = references(call, *items, "options");
      if (!found) return found.error();
      children = std::move(*found);
    }
    std::lock_guard lock(mutex_);
    // The id is needed first, as the default name is built from it: resource 7 without an "id"
    // option becomes "menu-item-7".
    node->rid = resources_.add(node);
    if (node->id.empty()) node->id = "menu-item-" + std::to_string(node->rid);
    node->items = std::move(children);
    // The map holds a weak pointer; the resource table, a parent or a menu on show is what keeps
    // the node alive.
    nodes_[node->rid] = node;
    return Json::array({node->rid, node->id});
  }

  // Builds an ordinary tree, each node with a resource id of its own, so the page can look up and
  // edit the parts like those it made itself. The nodes get no handler, so a choice is sent to the
  // page only when they are shown under a root that has one.
  Result<Json> create_default() {
    // Writes `nodes_`, so it is called only below, once the lock is held.
    const auto make = [this](std::string kind, std::string text) {
      auto node = std::make_shared<MenuNode>();
      node->kind = std::move(kind);
      node->text = std::move(text);
      node->rid = resources_.add(node);
      // A predefined item is named after its action, so choosing "Copy" reports "Copy"; the
      // submenus and the menu get numbered ids as in `create`.
      node->id = node->kind == "Predefined" ? node->text : "menu-item-" + std::to_string(node->rid);
      nodes_[node->rid] = node;
      return node;
    };
    std::lock_guard lock(mutex_);
    auto file = make("Submenu", "File");
    file->items = {make("Predefined", "CloseWindow"), make("Predefined", "Quit")};
    auto edit = make("Submenu", "Edit");
    edit->items = {make("Predefined", "Undo"),     make("Predefined", "Redo"), make("Predefined", "Separator"),
                   make("Predefined", "Cut"),      make("Predefined", "Copy"), make("Predefined", "Paste"),
                   make("Predefined", "SelectAll")};
    auto menu = make("Menu", "");
    menu->items = {file, edit};
    return Json::array({menu->rid, menu->id});
  }

  // Runs `change` on the node named by "rid" and "kind", then redraws the menus on show.
  Result<Json> with_node(const CommandCall& call, const std::function<Result<Json>(MenuNode&)>& change) {
    // Held while `change` runs, so a change sees and leaves the node whole with respect to other
    // commands.
    std::lock_guard lock(mutex_);
    auto node = node_of(call);
    if (!node) return node.error();
    auto answer = change(**node);
    // A refused change leaves the menus on show untouched.
    if (answer) redraw();
    return answer;
  }

  // Puts the given items into a menu at the start, at the end or at "position". All items and the
  // position are checked before the list is altered, so a fault adds none of them.
  Result<Json> add_items(const CommandCall& call, const std::string& where) {
    std::lock_guard lock(mutex_);
    auto node = node_of(call);
    if (!node) return node.error();
    if (!(*node)->is_container()) return call.invalid_args("kind", "only a menu or submenu has items");
    const Json* items = argument(call, "items");
    if (items == nullptr)
      return call.invalid_args("items", "command " + std::string(call.name()) + " missing required key items");
    auto children = references(call, *items, "items");
    if (!children) return children.error();
    for (const auto& child : *children) {
      // If submenu B sits in A, adding A to B is refused because A already contains B; adding A to
      // itself fails the same way. Without this, `entry_of` and `contains` would recurse without
      // end.
      if (contains(*child, **node)) return call.invalid_args("items", "a menu cannot hold itself");
    }
    auto& list = (*node)->items;
    std::size_t at = where == "prepend" ? 0 : list.size();
    if (where == "insert") {
      auto position = call.integer("position", std::nullopt);
      if (!position) return position.error();
      // The negative test comes first, since the cast would turn -1 into a huge number. With three
      // items, 0 to 3 are allowed, 3 meaning after the last.
      if (*position < 0 || static_cast<std::size_t>(*position) > list.size())
        return call.invalid_args("position", "outside the menu");
      at = static_cast<std::size_t>(*position);
    }
    // Inserted as one block in the order given: prepending [a, b] to [c] gives [a, b, c].
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), children->begin(), children->end());
    redraw();
    return Json(nullptr);
  }

  // Takes out one direct child, by its position or by its [rid, kind] pair. The node itself lives
  // on as long as its resource or another menu holds it.
  Result<Json> remove(const CommandCall& call, bool by_position) {
    std::lock_guard lock(mutex_);
    auto node = node_of(call);
    if (!node) return node.error();
    auto& list = (*node)->items;
    if (by_position) {
      auto position = call.integer("position", std::nullopt);
      if (!position) return position.error();
      // Unlike in `add_items`, a position outside the menu is no fault but answers null, and the
      // position just past the last item counts as outside.
      if (*position < 0 || static_cast<std::size_t>(*position) >= list.size()) return Json(nullptr);
      // A copy of the pointer, so the node is still there for `reference` after the erase.
      auto removed = list[static_cast<std::size_t>(*position)];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
      redraw();
      return removed->reference();
    }
    const Json* item = argument(call, "item");
    if (item == nullptr) return call.invalid_args("item", "command remove missing required key item");
    // Wrapped in a list of one to reuse the checks of `references`; when they succeed there is
    // exactly one node, so `front` is valid.
    auto found = references(call, Json::array({*item}), "item");
    if (!found) return found.error();
    // Finds the first place that holds this very node; items further down in submenus are not
    // searched.
    const auto at = std::find(list.begin(), list.end(), found->front());
    if (at == list.end()) return make_error("the item is not in this menu");
    list.erase(at);
    redraw();
    return Json(nullptr);
  }

  // Shows a menu as a popup or as a menu bar. A popup is not remembered, so `redraw` does not
  // touch it and it changes nothing in the slots below.
  Result<Json> show(const CommandCall& call, bool popup) {
    std::lock_guard lock(mutex_);
    auto node = node_of(call);
    if (!node) return node.error();
    if (!(*node)->is_container()) return call.invalid_args("kind", "only a menu or submenu can be shown");
    auto label = call.optional_text("window");
    if (!label) return label.error();
    // Without a "window" argument the menu goes to the window that sent the command.
    const std::string window = label->value_or(call.caller().window_label);
    if (popup) {
      auto at = popup_position(call);
      if (!at) return at.error();
      if (auto shown = desktop_.popup_menu(window, entry_of(**node), *at, activation(*node)); !shown)
        return shown.error();
      return Json(nullptr);
    }
    // A window menu (one window) or the application's menu (every window): answers the menu it replaced.
    const bool every_window = call.name() == "set_as_app_menu";
    std::vector<std::string> windows = every_window ? desktop_.window_labels() : std::vector<std::string>{window};
    for (const auto& target : windows) {
      if (auto shown = desktop_.set_window_menu(target, entry_of(**node), activation(*node)); !shown)
        return shown.error();
    }
    // Looking up a window without a menu creates an empty slot, which makes the answer below null.
    auto& slot = every_window ? app_menu_ : window_menus_[window];
    Json previous = slot ? slot->reference() : Json(nullptr);
    // Filled after the old reference was read for the answer. The slot owns the menu, so it stays
    // alive and on show even when the page closes its resource.
    slot = *node;
    return previous;
  }

  // Answers the direct children as pairs, or the first of them with the given id. Submenus are not
  // searched, and an id not found answers null rather than an error.
  Result<Json> lookup(const CommandCall& call, const std::string& what) {
    std::lock_guard lock(mutex_);
    auto node = node_of(call);
    if (!node) return node.error();
    if (what == "items") {
      Json all = Json::array();
      for (const auto& child : (*node)->items) all.push_back(child->reference());
      return all;
    }
    auto id = call.text("id");
    if (!id) return id.error();
    for (const auto& child : (*node)->items) {
      if (child->id == *id) return child->reference();
    }
    return Json(nullptr);
  }

  // Does not take the menu lock; the image registry guards itself.
  Result<std::shared_ptr<RgbaImage>> image(std::uint32_t rid) { return images_->get(rid); }

 private:
  // The texts and flags of a new item.
  static Result<void> read_options(const CommandCall& call, const Json& given, MenuNode& node) {
    // An option left out or null leaves an empty text; for "id" that is the sign to `create` to
    // make up a name.
    for (auto [key, field] :
         {std::pair{"text", &node.text}, std::pair{"accelerator", &node.accelerator}, std::pair{"id", &node.id}}) {
      auto text = option_text(call, given, key);
      if (!text) return text.error();
      *field = std::move(*text);
    }
    for (auto [key, field] : {std::pair{"enabled", &node.enabled}, std::pair{"checked", &node.checked}}) {
      const auto found = given.find(key);
      // Leaves the field's default, so an item starts enabled and unchecked unless the page says
      // otherwise.
      if (found == given.end() || found->is_null()) continue;
      if (!found->is_boolean()) return call.invalid_args("options", std::string(key) + " must be a boolean");
      *field = found->get<bool>();
    }
    return {};
  }

  static Result<std::optional<PhysicalPosition>> popup_position(const CommandCall& call) {
    const Json* where = argument(call, "at");
    if (where == nullptr || where->is_null()) return std::optional<PhysicalPosition>();
    // Accepts {"Logical": {x, y}}, {"Physical": {x, y}} or a bare {x, y}. `contains` is false on
    // anything but an object, so a number or a text falls through to the check below.
    const Json& point = where->contains("Logical")    ? (*where)["Logical"]
                        : where->contains("Physical") ? (*where)["Physical"]
                                                      : *where;
    // The object test must come first, because `value` throws on other JSON types.
    if (!point.is_object() || !point.value("x", Json()).is_number() || !point.value("y", Json()).is_number()) {
      return call.invalid_args("at", "expected a position {x, y}");
    }
    // Fractions are cut toward zero: 12.7 becomes 12 and -0.5 becomes 0.
    return std::optional<PhysicalPosition>(PhysicalPosition{static_cast<std::int64_t>(point["x"].get<double>()),
                                                            static_cast<std::int64_t>(point["y"].get<double>())});
  }

  static Result<std::string> option_text(const CommandCall& call, const Json& options, const char* key) {
    const auto found = options.find(key);
    if (found == options.end() || found->is_null()) return std::string();
    if (!found->is_string()) return call.invalid_args("options", std::string(key) + " must be a text");
    return found->get<std::string>();
  }

  // The node named by "rid", which must be of "kind".
  Result<std::shared_ptr<MenuNode>> node_of(const CommandCall& call) {
    // Reads `nodes_`, so callers take the lock first and keep it while they use the node.
    auto rid = unsigned_argument(call, "rid");
    if (!rid) return rid.error();
    auto node = held(*rid);
    if (!node) return make_error("The resource id " + std::to_string(*rid) + " is invalid.");
    auto kind = call.optional_text("kind");
    if (!kind) return kind.error();
    // "kind" may be left out; when sent it must agree, which catches a page that mixes up its ids.
    if (*kind && **kind != node->kind)
      return call.invalid_args("kind", "the resource is a " + node->kind + ", not a " + **kind);
    return node;
  }

  // Null for an id that is unknown, whose node is gone, or whose resource was closed. The last
  // needs the comparison with the table, since a parent menu may still keep such a node alive.
  std::shared_ptr<MenuNode> held(std::uint32_t rid) {
    const auto found = nodes_.find(rid);
    auto node = found == nodes_.end() ? nullptr : found->second.lock();
    if (node == nullptr || resources_.get(rid) != node) return nullptr;
    return node;
  }

  // Items given as [rid, kind] pairs.
  Result<std::vector<std::shared_ptr<MenuNode>>> references(const CommandCall& call, const Json& items,
                                                            const char* key) {
    // Gives the nodes in the order listed, duplicates included, or a fault at the first bad entry,
    // so a caller gets all of them or none.
    if (!items.is_array()) return call.invalid_args(key, "expected a list of [rid, kind] pairs");
    std::vector<std::shared_ptr<MenuNode>> found;
    for (const auto& item : items) {
      // The size is tested before the two elements are read.
      if (!item.is_array() || item.size() != 2 || !item[0].is_number_unsigned() || !item[1].is_string()) {
        return call.invalid_args(key, "expected a list of [rid, kind] pairs");
      }
      // Read as 64 bits and compared with the limit before narrowing; otherwise 4294967301 would
      // be cut down to 5 and name another node.
      const auto rid = item[0].get<std::uint64_t>();
      auto node = rid <= UINT32_MAX ? held(static_cast<std::uint32_t>(rid)) : nullptr;
      if (node == nullptr || node->kind != item[1].get<std::string>()) {
        return make_error("The resource id " + std::to_string(rid) + " is invalid.");
      }
      // Keeps "Menu" a kind for roots alone; nesting takes a "Submenu".
      if (node->kind == "Menu") return call.invalid_args(key, "a menu goes inside another only as a submenu");
      found.push_back(std::move(node));
    }
    return found;
  }

  // Makes the callback the desktop keeps for a shown menu. It holds the root weakly, so the
  // callback does not keep the menu alive, and a choice that arrives after the menu is gone does
  // nothing.
  static MenuActivation activation(const std::shared_ptr<MenuNode>& root) {
    std::weak_ptr<MenuNode> weak = root;
    return [weak](const std::string& item_id) {
      auto menu = weak.lock();
      if (menu == nullptr) return;
      // A `std::function`, because the search calls itself by name.
      const std::function<std::shared_ptr<Channel>(const MenuNode&)> find =
          [&](const MenuNode& node) -> std::shared_ptr<Channel> {
        // Ids may repeat. A match without a handler yields null, and the loop one level up then
        // goes on to the next sibling, so a later item with the same id and a handler is still
        // found.
        if (node.id == item_id) return node.handler;
        for (const auto& child : node.items) {
          if (auto handler = find(*child)) return handler;
        }
        return nullptr;
      };
      auto handler = find(*menu);
      // Lets one handler on the root serve all items that have none of their own.
      if (handler == nullptr) handler = menu->handler;
      if (handler != nullptr) handler->send(Json(item_id));
    };
  }

  // Sends fresh copies of the menus on show. A window's own menu goes before the application's:
  // with windows "main" and "settings" and a window menu on "main" alone, "settings" gets the
  // application's menu. The results are dropped, so a failure in one window does not keep the
  // others from being drawn.
  void redraw() {
    for (const auto& [window, menu] : window_menus_) {
      if (menu) (void)desktop_.set_window_menu(window, entry_of(*menu), activation(menu));
    }
    if (app_menu_) {
      // The labels are asked for anew, so a window opened since the application's menu was set
      // gets it at the next redraw.
      for (const auto& window : desktop_.window_labels()) {
        if (window_menus_.contains(window)) continue;
        (void)desktop_.set_window_menu(window, entry_of(*app_menu_), activation(app_menu_));
      }
    }
  }

  ResourceTable& resources_;
  std::shared_ptr<ImageRegistry> images_;
  Desktop& desktop_;
  // Held during calls to the desktop; being recursive, it lets the same thread enter the menus
  // again without blocking on itself.
  std::recursive_mutex mutex_;
  // Ids to nodes, without owning them; `held` decides whether an entry still counts.
  std::map<std::uint32_t, std::weak_ptr<MenuNode>> nodes_;
  std::shared_ptr<MenuNode> app_menu_;
  // Menus set for single windows, by label; a label present here keeps the application's menu off
  // that window in `redraw`.
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus_;
};

/// The commands that read or change one item's text, state and looks.
void add_item_commands(Service& service, const std::shared_ptr<Menus>& menus);
// Declared ahead of `make_menu_service`, which calls both; the definitions follow in the unnamed
// namespace at the end, which is the same one within this source file.
void add_look_commands(Service& service, const std::shared_ptr<Menus>& menus);

}  // namespace

std::shared_ptr<const Service> make_menu_service(ResourceTable& resources, std::shared_ptr<ImageRegistry> images,
                                                 Desktop& desktop) {
  // One object shared by all the handlers, so it lives as long as the service does.
  auto menus = std::make_shared<Menus>(resources, std::move(images), desktop);
  auto service = std::make_shared<Service>("menu");
  const auto add = [&](const char* name, std::function<Result<Json>(const CommandCall&)> handler) {
    service->add(name, Execution::inline_call, std::move(handler));
  };
  add("new", [menus](const CommandCall& call) { return menus->create(call); });
  add("create_default", [menus](const CommandCall&) { return menus->create_default(); });
  add("append", [menus](const CommandCall& call) { return menus->add_items(call, "append"); });
  add("prepend", [menus](const CommandCall& call) { return menus->add_items(call, "prepend"); });
  add("insert", [menus](const CommandCall& call) { return menus->add_items(call, "insert"); });
  add("remove", [menus](const CommandCall& call) { return menus->remove(call, false); });
  add("remove_at", [menus](const CommandCall& call) { return menus->remove(call, true); });
  add("items", [menus](const CommandCall& call) { return menus->lookup(call, "items"); });
  add("get", [menus](const CommandCall& call) { return menus->lookup(call, "get"); });
  add("popup", [menus](const CommandCall& call) { return menus->show(call, true); });
  // Runs the same code as the next command; `show` tells the two apart by the name of the call.
  add("set_as_app_menu", [menus](const CommandCall& call) { return menus->show(call, false); });
  add("set_as_window_menu", [menus](const CommandCall& call) { return menus->show(call, false); });
  // Menus of the macOS application object: this system has none, so nothing changes.
  add("set_as_help_menu_for_nsapp", [](const CommandCall&) -> Result<Json> { return Json(nullptr); });
  add("set_as_windows_menu_for_nsapp", [](const CommandCall&) -> Result<Json> { return Json(nullptr); });
  add_item_commands(*service, menus);
  add_look_commands(*service, menus);
  return service;
}

namespace {

// The getters and setters for text, enabled and checked. Each setter reads its argument before
// `with_node`, so a bad value is reported before the node is looked up.
void add_item_commands(Service& service, const std::shared_ptr<Menus>& menus) {
  const auto add = [&](const char* name, std::function<Result<Json>(const CommandCall&)> handler) {
    service.add(name, Execution::inline_call, std::move(handler));
  };
  add("text", [menus](const CommandCall& call) {
    return menus->with_node(call, [](MenuNode& node) -> Result<Json> { return Json(node.text); });
  });
  add("set_text", [menus](const CommandCall& call) {
    auto text = call.text("text");
    // Wrapped in `Result<Json>` because the lambda states no return type, and so each of its
    // returns must have the same one.
    if (!text) return Result<Json>(text.error());
    // Capturing by reference is sound here, as `with_node` runs the change before it returns.
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      node.text = *text;
      return Json(nullptr);
    });
  });
  add("is_enabled", [menus](const CommandCall& call) {
    return menus->with_node(call, [](MenuNode& node) -> Result<Json> { return Json(node.enabled); });
  });
  add("set_enabled", [menus](const CommandCall& call) {
    auto enabled = flag_argument(call, "enabled");
    if (!enabled) return Result<Json>(enabled.error());
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      node.enabled = *enabled;
      return Json(nullptr);
    });
  });
  add("is_checked", [menus](const CommandCall& call) {
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      if (node.kind != "Check") return call.invalid_args("kind", "only a check item is checked");
      return Json(node.checked);
    });
  });
  add("set_checked", [menus](const CommandCall& call) {
    auto checked = flag_argument(call, "checked");
    if (!checked) return Result<Json>(checked.error());
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      // Tested before the assignment, so a refused call changes no node and causes no redraw.
      if (node.kind != "Check") return call.invalid_args("kind", "only a check item is checked");
      node.checked = *checked;
      return Json(nullptr);
    });
  });
}

void add_look_commands(Service& service, const std::shared_ptr<Menus>& menus) {
  const auto add = [&](const char* name, std::function<Result<Json>(const CommandCall&)> handler) {
    service.add(name, Execution::inline_call, std::move(handler));
  };
  add("set_accelerator", [menus](const CommandCall& call) {
    auto accelerator = call.optional_text("accelerator");
    if (!accelerator) return Result<Json>(accelerator.error());
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      if (node.is_container() || node.kind == "Predefined")
        return call.invalid_args("kind", "only an item has an accelerator");
      // Leaving the argument out clears the accelerator.
      node.accelerator = accelerator->value_or("");
      return Json(nullptr);
    });
  });
  add("set_icon", [menus](const CommandCall& call) {
    std::shared_ptr<RgbaImage> icon;
    // A missing or null "icon" leaves the pointer empty, which takes the icon off the item.
    if (const Json* given = argument(call, "icon"); given != nullptr && !given->is_null()) {
      auto rid = unsigned_argument(call, "icon");
      if (!rid) return Result<Json>(rid.error());
      // Goes through the image registry, so the id of a menu or of a closed image is refused. The
      // image is fetched before the menu lock is taken.
      auto image = menus->image(*rid);
      if (!image) return Result<Json>(image.error());
      icon = std::move(*image);
    }
    return menus->with_node(call, [&](MenuNode& node) -> Result<Json> {
      if (node.kind != "Icon") return call.invalid_args("kind", "only an icon item has an icon");
      // The item shares the image, so it survives the page closing the image's resource.
      node.icon = icon;
      return Json(nullptr);
    });
  });
}

}  // namespace

}  // namespace leafmark::shell
