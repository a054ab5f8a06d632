/*
 * Checks a channel's numbering with several threads sending at once, its behaviour at and after
 * closing, and which arguments are read as channel numbers.
 */
#include "core/channel.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using leafmark::Json;

TEST(Channel, DeliversIndexesInOrderWithTheEndLast) {
  std::vector<Json> delivered;
  std::mutex mutex;
  leafmark::Channel channel(7, [&](std::uint32_t id, const Json& payload) {
    EXPECT_EQ(id, 7u);
    std::lock_guard lock(mutex);
    delivered.push_back(payload);
  });
  // Four threads send 250 messages each, giving indexes 0 to 999; the end takes 1000, so 1001
  // payloads arrive. The second close and the late send add none.
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) channel.send(Json{{"event", "Progress"}, {"data", {{"chunkLength", t}}}});
    });
  }
  for (auto& sender : senders) sender.join();
  channel.close();
  channel.close();
  EXPECT_FALSE(channel.send(Json("late")));
  ASSERT_EQ(delivered.size(), 1001u);
  for (std::size_t i = 0; i < 1000; ++i) {
    // Position must equal index, so numbering a message and delivering it have to be one step
    // across threads.
    EXPECT_EQ(delivered[i]["index"], i);
    EXPECT_TRUE(delivered[i].contains("message"));
  }
  EXPECT_EQ(delivered.back(), Json::parse(R"({"index":1000,"end":true})"));
}

TEST(ChannelArgument, IsTheChannelPrefixAndACallbackNumber) {
  auto parsed = leafmark::parse_channel_argument(Json("__CHANNEL__:42"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, 42u);
  for (const Json& bad : {Json("42"), Json("__CHANNEL__:"), Json("__CHANNEL__:4x"), Json(42), Json(nullptr)}) {
    EXPECT_FALSE(leafmark::parse_channel_argument(bad)) << bad.dump();
  }
}

}  // namespace
