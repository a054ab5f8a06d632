/*
 * Numbers a channel's messages and hands them to its sink under one lock, so threads sending at
 * once cannot deliver indexes out of order; the end marker takes the next index, 2 after messages
 * 0 and 1. As the lock is held during delivery, the sink must not call back into the same channel.
 */
#include "core/channel.hpp"

#include <charconv>
#include <string>

namespace leafmark {

Channel::Channel(std::uint32_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}

bool Channel::send(const Json& message) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  sink_(id_, Json{{"index", next_index_++}, {"message", message}});
  return true;
}

void Channel::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  sink_(id_, Json{{"index", next_index_++}, {"end", true}});
}

Result<std::uint32_t> parse_channel_argument(const Json& argument) {
  if (!argument.is_string()) return make_error("expected a channel, \"__CHANNEL__:\" followed by its number");
  const auto& text = argument.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kChannelArgumentPrefix)) {
    return make_error("expected a channel, \"__CHANNEL__:\" followed by its number, got " + text);
  }
  const std::string_view digits = std::string_view(text).substr(kChannelArgumentPrefix.size());
  std::uint32_t id = 0;
  const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops at the first character that is no digit, so the end check refuses "12x"; a
  // number above 4294967295 sets the error code instead.
  if (code != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return make_error("invalid channel number in " + text);
  }
  return id;
}

}  // namespace leafmark
