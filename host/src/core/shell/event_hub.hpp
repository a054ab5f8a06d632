// The events between the page and the host: listeners by event name, each a channel to the page, and the
// "event" service (listen, unlisten, emit, emit_to) that the page reaches them through.
#pragma once

#include "core/bridge.hpp"
#include "core/channel.hpp"
#include "core/json.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark::shell {

/// Whether `name` is a usable event name: not empty, only letters, digits, "-", "/", ":" and "_".
bool is_event_name(std::string_view name);
/// The argument "event" as a usable event name.
Result<std::string> event_argument(const CommandCall& call);

class EventHub {
 public:
  /// Adds a listener of `event` for the windows labelled `target` (every window when none); returns its id.
  std::uint32_t listen(std::string event, std::optional<std::string> target, std::shared_ptr<Channel> handler);
  /// Removes the listener and ends its channel; false when `event` has no listener `id`.
  bool unlisten(std::string_view event, std::uint32_t id);
  /// Removes the listener of `event` that sends to page channel `channel_id`; false when there is none.
  bool unlisten_channel(std::string_view event, std::uint32_t channel_id);
  /// Sends {event, id, payload} to every listener of `event` meant for `target` (every listener when none);
  /// answers how many received it. Callable from any thread.
  std::size_t emit(std::string_view event, std::optional<std::string_view> target, const Json& payload);

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> target;
    std::shared_ptr<Channel> handler;
  };
  /// Removes the first listener that `matches` and ends its channel.
  bool remove_if(const std::function<bool(const Listener&)>& matches);
  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

/// The "event" service on `hub`.
std::shared_ptr<const Service> make_event_service(const std::shared_ptr<EventHub>& hub);

}  // namespace leafmark::shell
