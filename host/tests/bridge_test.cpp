/*
 * Runs commands through a bridge in the test's own process and checks the answers, then closes
 * resources and calls the updater through the full host fixture. The bridge tests share one path:
 * permission tables are built first, a bridge is made over them, a service named demo is
 * registered, and its commands are called as "plugin:demo|name". The tables are declared before
 * the bridge and so are destroyed after it. Where handlers or the channel callback write to a
 * test's local vector, they do so under a mutex.
 */
#include "core/bridge.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using leafmark::Json;
using leafmark::test::generated_context;
using leafmark::test::HostFixture;
using leafmark::test::kLocalOrigin;

// Each command gets one entry naming "main", the label that `request` gives its caller. A command
// left out has no entry at all, which is how the batch test gets a refusal; an empty list grants
// nothing.
leafmark::PermissionTables tables_granting(std::initializer_list<const char*> commands) {
  leafmark::PermissionTables tables;
  for (const char* command : commands) tables.allowed[command].push_back({{true, {}}, {"main"}, {}, std::nullopt});
  return tables;
}

// The caller is fixed to "main" on the local origin, so what differs between calls is the command
// and its arguments. Without arguments a command gets an empty object, not null.
leafmark::CommandRequest request(const std::string& command, Json args = Json::object()) {
  return {command, std::move(args), {"main", "main", kLocalOrigin}};
}

// The two services are separate objects, so the equal name is what the second registration is
// refused for. No command is called, so the tables can stay empty.
TEST(Bridge, AServiceNameRegisteredTwiceIsRefused) {
  const auto tables = tables_granting({});
  leafmark::Bridge bridge(tables, {kLocalOrigin, 1, {}});
  EXPECT_TRUE(bridge.register_service(std::make_shared<leafmark::Service>("demo")));
  const auto again = bridge.register_service(std::make_shared<leafmark::Service>("demo"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.message(), "a service named demo is already registered");
}

TEST(Bridge, RunsWorkerCommandsOffTheCallersThreadAndInlineCommandsOnIt) {
  const auto tables = tables_granting({"plugin:demo|where", "plugin:demo|here"});
  leafmark::Bridge bridge(tables, {kLocalOrigin, 2, {}});
  auto service = std::make_shared<leafmark::Service>("demo");
  // Taken on the test's thread and copied into both handlers. Each compares it with the thread it
  // runs on, so an answer of true means the handler ran on the caller's thread.
  const auto caller = std::this_thread::get_id();
  service->add("where", leafmark::Execution::worker_task,
               [caller](const leafmark::CommandCall&) -> leafmark::Result<Json> {
                 return Json(std::this_thread::get_id() == caller);
               });
  service->add("here", leafmark::Execution::inline_call,
               [caller](const leafmark::CommandCall&) -> leafmark::Result<Json> {
                 return Json(std::this_thread::get_id() == caller);
               });
  ASSERT_TRUE(bridge.register_service(service));
  EXPECT_EQ(*bridge.call(request("plugin:demo|where")), false);
  EXPECT_EQ(*bridge.call(request("plugin:demo|here")), true);
}

TEST(Bridge, AHandlerThatThrowsAnswersItsMessage) {
  const auto tables = tables_granting({"plugin:demo|fail"});
  leafmark::Bridge bridge(tables, {kLocalOrigin, 1, {}});
  auto service = std::make_shared<leafmark::Service>("demo");
  // The exception's own text becomes the answer's message, with nothing put before or after it.
  service->add("fail", leafmark::Execution::worker_task,
               [](const leafmark::CommandCall&) -> leafmark::Result<Json> { throw std::runtime_error("broken"); });
  ASSERT_TRUE(bridge.register_service(service));
  const auto answer = bridge.call(request("plugin:demo|fail"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.message(), "broken");
}

TEST(Bridge, ABatchAnswersEachCommandAsItsOwnInTheBatchsOrderOnceTheLastHasAnswered) {
  const auto tables = tables_granting({"plugin:demo|echo", "plugin:demo|fail"});
  leafmark::Bridge bridge(tables, {kLocalOrigin, 4, {}});
  auto service = std::make_shared<leafmark::Service>("demo");
  // Guards `ran` while handlers append to it. The final comparison reads it without the lock,
  // which holds because every echo has been answered by then.
  std::mutex mutex;
  std::vector<int> ran;
  // All 40 echo calls carry the same `lane` value, "a", and must run in the order they stand in
  // the batch. `ran` records the order of running, which the answers alone could not show, since
  // they are placed by position.
  service->add_ordered("echo", "lane", [&](const leafmark::CommandCall& call) -> leafmark::Result<Json> {
    const int n = call.args()["n"].get<int>();
    const std::lock_guard lock(mutex);
    ran.push_back(n);
    return Json(n);
  });
  service->add("fail", leafmark::Execution::worker_task,
               [](const leafmark::CommandCall&) -> leafmark::Result<Json> { return leafmark::make_error("broken"); });
  ASSERT_TRUE(bridge.register_service(service));
  std::vector<leafmark::Result<leafmark::CommandRequest>> requests;
  // Echo calls take positions 0 to 39. The three entries after them take 40, 41 and 42, so the
  // batch has 43 answers.
  for (int n = 0; n < 40; ++n) requests.emplace_back(request("plugin:demo|echo", Json{{"lane", "a"}, {"n", n}}));
  requests.emplace_back(request("plugin:demo|fail"));
  // This entry is an error before the bridge sees it. It must keep its place and come back as its
  // own answer, without stopping its neighbours.
  requests.emplace_back(leafmark::make_error("malformed command message"));
  // Not granted by the tables, so it is answered with the refusal text.
  requests.emplace_back(request("plugin:demo|secret"));
  // A promise takes one value, and setting it again throws, so the batch has to report once, with
  // all the answers in one text.
  std::promise<std::string> answered;
  bridge.invoke_batch(std::move(requests), [&answered](std::string text) { answered.set_value(std::move(text)); });
  // Waits until the callback has run; a batch that never reported would hang the test here.
  const auto answers = Json::parse(answered.get_future().get());
  ASSERT_EQ(answers.size(), 43U);
  // The parentheses around the expected value keep the commas inside its braces from splitting the
  // macro's arguments.
  for (int n = 0; n < 40; ++n) EXPECT_EQ(answers[n], (Json{{"ok", n}}));
  EXPECT_EQ(answers[40], (Json{{"error", "broken"}}));
  EXPECT_EQ(answers[41], (Json{{"error", "malformed command message"}}));
  EXPECT_EQ(answers[42], (Json{{"error", leafmark::refusal_text("plugin:demo|secret")}}));
  std::vector<int> in_order(40);
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(ran, in_order);
}

TEST(Bridge, AChannelArgumentStreamsNumberedMessagesThenTheEnd) {
  const auto tables = tables_granting({"plugin:demo|stream"});
  std::vector<std::pair<std::uint32_t, Json>> sent;
  std::mutex mutex;
  // The callback refers to `sent` and `mutex`, which are declared above the bridge so that they
  // outlive it.
  leafmark::Bridge bridge(tables, {kLocalOrigin, 2, [&](std::uint32_t id, const Json& payload) {
                                     std::lock_guard lock(mutex);
                                     sent.emplace_back(id, payload);
                                   }});
  auto service = std::make_shared<leafmark::Service>("demo");
  service->add("stream", leafmark::Execution::worker_task,
               [](const leafmark::CommandCall& call) -> leafmark::Result<Json> {
                 // Turns the argument's text into a channel. On a bad argument the handler passes
                 // the error on as its own answer, which the last call of this test checks.
                 auto channel = call.channel("onEvent");
                 if (!channel) return channel.error();
                 for (int i = 0; i < 3; ++i)
                   (*channel)->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", i}}}});
                 (*channel)->close();
                 return Json(nullptr);
               });
  ASSERT_TRUE(bridge.register_service(service));
  ASSERT_TRUE(bridge.call(request("plugin:demo|stream", Json{{"onEvent", "__CHANNEL__:9"}})));
  // Three progress messages and the end make four. The end is numbered like the rest, so the
  // indexes run from 0 to 3 and the end has 3.
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].first, 9u);
    EXPECT_EQ(sent[i].second["index"], i);
  }
  EXPECT_EQ(sent.back().second["end"], true);
  // The bare number 9 is refused although "__CHANNEL__:9" was accepted: the prefix is part of the
  // argument's form.
  const auto bad = bridge.call(request("plugin:demo|stream", Json{{"onEvent", 9}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(),
            "invalid args `onEvent` for command `stream`: expected a channel, \"__CHANNEL__:\" followed by its number");
}

// The host is new and has made no resource 99. The channel argument is well formed, so the answer
// is about the id.
TEST(HostServices, TheUpdaterCommandsRefuseAHandleTheyDidNotMake) {
  HostFixture host;
  for (const char* command : {"plugin:updater|download", "plugin:updater|download_and_install"}) {
    EXPECT_EQ(host.error(command, Json{{"rid", 99}, {"onEvent", "__CHANNEL__:1"}}), "The resource id 99 is invalid.");
  }
}

TEST(HostServices, ResourcesCloseDropsTheObjectHeldUnderItsId) {
  HostFixture host;
  auto held = std::make_shared<int>(5);
  // Must be taken before the move below. Afterwards `held` is empty, and a watch made from it
  // would count as expired from the start, so the later check would prove nothing.
  const std::weak_ptr<int> watch = held;
  const auto rid = host.core->resources().add(std::move(held));
  EXPECT_EQ(host.ok("plugin:resources|close", Json{{"rid", rid}}), nullptr);
  EXPECT_TRUE(watch.expired());
  // Closing the same id again fails, so the first close removed the entry as well as the object.
  EXPECT_EQ(host.error("plugin:resources|close", Json{{"rid", rid}}),
            "The resource id " + std::to_string(rid) + " is invalid.");
  // A missing id is reported as an argument error, apart from an id that is unknown.
  EXPECT_EQ(host.error("plugin:resources|close", Json::object()),
            "invalid args `rid` for command `close`: command close missing required key rid");
}

}  // namespace
