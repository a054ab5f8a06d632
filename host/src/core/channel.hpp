// Progress channels: numbered messages from a running command to the page, closed by an end marker.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace leafmark {

/// Delivers one channel payload ({index, message} or {index, end}) to the page that owns callback `id`.
using ChannelSink = std::function<void(std::uint32_t id, const Json& payload)>;

/// The host's side of a channel argument. Indexes count from 0 in the order of sending and are handed to
/// the sink in that order; after `close` nothing more is sent. Safe to use from several threads.
class Channel {
 public:
  Channel(std::uint32_t id, ChannelSink sink);

  [[nodiscard]] std::uint32_t id() const { return id_; }
  /// Sends {index, message}; false once the channel is closed.
  bool send(const Json& message);
  /// Sends {index, end: true} once; later calls do nothing.
  void close();

 private:
  std::uint32_t id_;
  ChannelSink sink_;
  std::mutex mutex_;
  std::uint64_t next_index_ = 0;
  bool closed_ = false;
};

/// The argument text by which a page names a channel: "__CHANNEL__:" followed by its callback number.
inline constexpr std::string_view kChannelArgumentPrefix = "__CHANNEL__:";

/// Reads a channel argument; the error names what is wrong with it.
Result<std::uint32_t> parse_channel_argument(const Json& argument);

}  // namespace leafmark
