/*
 * Keeps a list of event listeners under one mutex and sends an emitted event to those that match,
 * through the channel each was added with. The service at the end turns page commands into these
 * calls and checks their arguments before the hub is touched, so a refused command leaves the list
 * unchanged. A removed listener's channel is closed only after the lock is released, just as
 * events are sent. The command handlers share ownership of the hub, so it lives at least as long
 * as the service.
 */
#include "core/shell/event_hub.hpp"

#include "core/shell/arguments.hpp"

#include <algorithm>
#include <cctype>

namespace leafmark::shell {

bool is_event_name(std::string_view name) {
  // `isalnum` is undefined for negative values, so each `char` goes through `unsigned char` first.
  // "tab:open/2" passes; "tab open" fails on the blank.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::uint32_t EventHub::listen(std::string event, std::optional<std::string> target, std::shared_ptr<Channel> handler) {
  std::lock_guard lock(mutex_);
  // Taken under the lock, so two threads do not get the same id; removing a listener does not give
  // its id back.
  const std::uint32_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(target), std::move(handler)});
  return id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t id) {
  // Both must match: an id sent with another event's name removes nothing.
  return remove_if([&](const Listener& l) { return l.id == id && l.event == event; });
}

bool EventHub::unlisten_channel(std::string_view event, std::uint32_t channel_id) {
  return remove_if([&](const Listener& l) { return l.handler->id() == channel_id && l.event == event; });
}

bool EventHub::remove_if(const std::function<bool(const Listener&)>& matches) {
  std::shared_ptr<Channel> ended;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(listeners_.begin(), listeners_.end(), matches);
    if (found == listeners_.end()) return false;
    // The channel is moved out so that it survives the erase and can be closed once the lock is
    // gone.
    ended = std::move(found->handler);
    listeners_.erase(found);
  }
  ended->close();
  return true;
}

std::size_t EventHub::emit(std::string_view event, std::optional<std::string_view> target, const Json& payload) {
  std::vector<std::pair<std::uint32_t, std::shared_ptr<Channel>>> receivers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& listener : listeners_) {
      if (listener.event != event) continue;
      // Skipped only when both sides name a window and differ. A listener for "main" gets an emit
      // to "main" or to no target, but not one to "settings"; a listener without a target gets all
      // three.
      if (target && listener.target && *listener.target != *target) continue;
      // The copied pointer keeps the channel alive if the listener is removed before its turn
      // comes.
      receivers.emplace_back(listener.id, listener.handler);
    }
  }
  // Sent outside the lock: a channel's sink may take time or call back into the hub.
  for (const auto& [id, handler] : receivers) {
    handler->send(Json{{"event", std::string(event)}, {"id", id}, {"payload", payload}});
  }
  return receivers.size();
}

Result<std::string> event_argument(const CommandCall& call) {
  auto name = call.text("event");
  if (!name) return name.error();
  if (!is_event_name(*name)) {
    return call.invalid_args("event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return name;
}

namespace {

// A target names a window label: a text, or {"kind": "Any"} / {"label": text}; none means every window.
Result<std::optional<std::string>> event_target(const CommandCall& call, bool required) {
  // A null target counts as left out. Even when `required`, {"kind": "Any"} is accepted and yields
  // no label, so a caller can still reach every window by saying so.
  const Json* value = argument(call, "target");
  if (value == nullptr || value->is_null()) {
    if (required)
      return call.invalid_args("target", "command " + std::string(call.name()) + " missing required key target");
    return std::optional<std::string>();
  }
  if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
  if (value->is_object()) {
    // The label is looked at first, so {"kind": "Window", "label": "main"} gives "main" whatever
    // the kind.
    const auto label = value->find("label");
    if (label != value->end() && label->is_string()) return std::optional<std::string>(label->get<std::string>());
    const auto kind = value->find("kind");
    if (kind != value->end() && *kind == "Any") return std::optional<std::string>();
  }
  return call.invalid_args("target", R"(expected a window label or {"kind": "Any"})");
}

Json payload_of(const CommandCall& call) {
  const Json* value = argument(call, "payload");
  return value == nullptr ? Json(nullptr) : *value;
}

}  // namespace

std::shared_ptr<const Service> make_event_service(const std::shared_ptr<EventHub>& hub) {
  auto service = std::make_shared<Service>("event");
  service->add("listen", Execution::inline_call, [hub](const CommandCall& call) -> Result<Json> {
    auto event = event_argument(call);
    if (!event) return event.error();
    auto target = event_target(call, false);
    if (!target) return target.error();
    auto handler = call.channel("handler");
    if (!handler) return handler.error();
    return Json(hub->listen(std::move(*event), std::move(*target), std::move(*handler)));
  });
  service->add("unlisten", Execution::inline_call, [hub](const CommandCall& call) -> Result<Json> {
    auto event = event_argument(call);
    if (!event) return event.error();
    auto id = unsigned_argument(call, "eventId");
    if (!id) return id.error();
    hub->unlisten(*event, *id);  // an id already gone is no fault: the listener is gone either way
    return Json(nullptr);
  });
  service->add("emit", Execution::inline_call, [hub](const CommandCall& call) -> Result<Json> {
    auto event = event_argument(call);
    if (!event) return event.error();
    hub->emit(*event, std::nullopt, payload_of(call));
    return Json(nullptr);
  });
  service->add("emit_to", Execution::inline_call, [hub](const CommandCall& call) -> Result<Json> {
    auto target = event_target(call, true);
    if (!target) return target.error();
    auto event = event_argument(call);
    if (!event) return event.error();
    // No label here means the page sent {"kind": "Any"}, and the event goes out as a plain emit.
    if (*target) {
      hub->emit(*event, std::string_view(**target), payload_of(call));
    } else {
      hub->emit(*event, std::nullopt, payload_of(call));
    }
    return Json(nullptr);
  });
  return service;
}

}  // namespace leafmark::shell
