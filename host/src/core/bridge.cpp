/*
 * Takes a command from its caller to the registered handler and brings the answer back. `invoke`
 * checks access, finds the service and its command, and runs the handler on the calling thread, as
 * a worker task, or in a lane that keeps calls with the same key in order. A stepped command can
 * leave a rest, which runs once the lane is free. `invoke_batch` and `call` are built on `invoke`:
 * one joins many answers into one JSON text, the other blocks for a single answer. The service
 * table is shared between threads under a reader-writer lock.
 */
#include "core/bridge.hpp"

#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace leafmark {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Both views point into the command's full name, so that string must outlive them.
struct CommandName {
  std::string_view service;
  std::string_view command;
};

// "plugin:sql|execute" -> {"sql", "execute"}; a name without "|" names no service.
std::optional<CommandName> split_command(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPluginPrefix.size());
  // The split is at the first bar, so "plugin:a|b|c" gives service "a" and command "b|c".
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return CommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string json_type_name(const Json& value) {
  // Integers count as numbers too, so this test has to come before the general one.
  if (value.is_number_integer()) return "an integer";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  if (value.is_boolean()) return "a boolean";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "null";
}

}  // namespace

// The text is not checked here. It must be valid JSON, because value() parses it and a batch
// pastes it unchanged into its own text.
Answer Answer::written(std::string json_text) { return Answer(Written{std::move(json_text)}); }

// Callable only on an answer being given up: a written text is moved out uncopied, and a tree is
// turned into text only now.
std::string Answer::text() && {
  if (auto* written = std::get_if<Written>(&answer_)) return std::move(written->text);
  return to_json_text(std::get<Json>(answer_));
}

Json Answer::value() && {
  if (auto* written = std::get_if<Written>(&answer_)) return Json::parse(written->text);
  return std::move(std::get<Json>(answer_));
}

Error CommandCall::invalid_args(std::string_view key, std::string_view reason) const {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(name_) +
                    "`: " + std::string(reason));
}

// Arguments that are not an object count as lacking the key. A null is present but of the wrong
// type, so it is refused here, unlike in optional_text.
Result<std::string> CommandCall::text(std::string_view key) const {
  const auto& args = request_.args;
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (found == args.end()) {
    return invalid_args(key, "command " + std::string(name_) + " missing required key " + std::string(key));
  }
  if (!found->is_string()) return invalid_args(key, "expected a text, got " + json_type_name(*found));
  return found->get<std::string>();
}

// A missing key and a null both give an empty optional; any other value that is not a text is
// still an error.
Result<std::optional<std::string>> CommandCall::optional_text(std::string_view key) const {
  const auto& args = request_.args;
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (found == args.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return invalid_args(key, "expected a text, got " + json_type_name(*found));
  return std::optional<std::string>(found->get<std::string>());
}

Result<long long> CommandCall::integer(std::string_view key, std::optional<long long> fallback) const {
  const auto& args = request_.args;
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (found == args.end() || found->is_null()) {
    if (fallback) return *fallback;
    return invalid_args(key, "command " + std::string(name_) + " missing required key " + std::string(key));
  }
  if (found->is_number_integer()) return found->get<long long>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // Accepts whole numbers that arrive as floating point: 3.0 gives 3, while 3.5 and 1e16 are
    // refused. The bound lies just under 2^53, below which a double holds every integer exactly.
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 9.0e15) {
      return static_cast<long long>(value);
    }
  }
  return invalid_args(key, "expected a whole number, got " + json_type_name(*found));
}

Result<std::shared_ptr<Channel>> CommandCall::channel(std::string_view key) const {
  const auto& args = request_.args;
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (found == args.end()) {
    return invalid_args(key, "command " + std::string(name_) + " missing required key " + std::string(key));
  }
  auto id = parse_channel_argument(*found);
  if (!id) return invalid_args(key, id.message());
  return std::make_shared<Channel>(*id, sink_);
}

// Registering a name twice is a programming error, so it throws instead of returning a Result. The
// check comes first because the emplace moves the name away.
Service& Service::add(std::string command, Execution execution, CommandHandler handler) {
  if (commands_.contains(command)) throw std::logic_error("command registered twice: " + name_ + "|" + command);
  commands_.emplace(std::move(command), Command{execution, std::move(handler), {}, {}});
  return *this;
}

// Calls whose argument of this name holds the same text share a lane; invoke builds the lane's key
// from it.
Service& Service::add_ordered(std::string command, std::string lane_argument, CommandHandler handler) {
  if (commands_.contains(command)) throw std::logic_error("command registered twice: " + name_ + "|" + command);
  commands_.emplace(std::move(command),
                    Command{Execution::ordered_task, std::move(handler), std::move(lane_argument), {}});
  return *this;
}

Service& Service::add_ordered_step(std::string command, std::string lane_argument, SteppedHandler handler) {
  if (commands_.contains(command)) throw std::logic_error("command registered twice: " + name_ + "|" + command);
  // The plain handler stays empty and the stepped one is set, which is how first_part tells the
  // two kinds apart.
  commands_.emplace(std::move(command),
                    Command{Execution::ordered_step, {}, std::move(lane_argument), std::move(handler)});
  return *this;
}

// The result points into this service's own table, so whoever keeps it must keep the service alive
// too.
const Service::Command* Service::find(std::string_view command) const {
  const auto found = commands_.find(command);
  return found == commands_.end() ? nullptr : &found->second;
}

Bridge::Bridge(const PermissionTables& tables, BridgeOptions options)
    : tables_(tables), options_(std::move(options)), workers_(options_.worker_threads) {
  // Calling an empty std::function throws, so a sink that does nothing stands in and channels need
  // no check.
  if (!options_.channel_sink) options_.channel_sink = [](std::uint32_t, const Json&) {};
}

// Queued tasks hold this bridge's address and use its options and workers, so the pool is shut
// down before any member is destroyed.
Bridge::~Bridge() { shutdown(); }

Result<void> Bridge::register_service(std::shared_ptr<const Service> service) {
  std::unique_lock lock(services_mutex_);
  // Copied first, since the emplace moves the service pointer away and the error text still needs
  // the name. A service already registered under it stays.
  const std::string name = service->name();
  if (!services_.emplace(name, std::move(service)).second) {
    return make_error("a service named " + name + " is already registered");
  }
  return {};
}

std::shared_ptr<const Service> Bridge::find_service(std::string_view name) const {
  std::shared_lock lock(services_mutex_);
  const auto found = services_.find(name);
  return found == services_.end() ? nullptr : found->second;
}

namespace {

// A handler's failure by exception answers as its text.
template <typename Part>
auto guarded(Part& part) -> decltype(part()) {
  // Without this, a handler that throws would leave its caller with no reply.
  try {
    return part();
  } catch (const std::exception& failure) {
    return make_error(failure.what());
  }
}

// The part of a command that runs where it was dispatched: all of it, or a stepped command's first part.
Result<LaneStep> first_part(const Service::Command& command, const CommandRequest& request, const ChannelSink& sink) {
  // The split is used unchecked because invoke has already split the same name and found its
  // command. The call refers to the request, which must stay whole until the handler returns.
  const CommandCall call(request, split_command(request.command)->command, sink);
  // A plain handler's answer is wrapped as a lane step, so the caller has one result type to deal
  // with for both kinds.
  auto part = [&]() -> Result<LaneStep> {
    if (command.stepped) return command.stepped(call);
    auto answer = command.handler(call);
    if (!answer) return answer.error();
    return LaneStep(std::move(answer).value());
  };
  return guarded(part);
}

}  // namespace

// The reply comes on the calling thread for refusals, unknown commands and inline calls, and
// otherwise from a worker, so it must cope with either, even with running before invoke returns.
void Bridge::invoke(CommandRequest request, Reply reply) {
  const bool local = request.caller.origin == options_.local_origin;
  // Access is decided before the lookup, so a refused caller gets the refusal text whether or not
  // the command exists.
  switch (check_access(tables_, request.command, request.caller, local)) {
    case Access::refused:
      reply(make_error(refusal_text(request.command)));
      return;
    case Access::application_command:
      reply(make_error(not_found_text(request.command)));
      return;
    case Access::allowed:
      break;
  }
  const auto name = split_command(request.command);
  auto service = name ? find_service(name->service) : nullptr;
  const Service::Command* command = service ? service->find(name->command) : nullptr;
  if (command == nullptr) {
    reply(make_error(not_found_text(request.command)));
    return;
  }
  std::string lane;
  if (command->execution == Execution::ordered_task || command->execution == Execution::ordered_step) {
    const auto& args = request.args;
    const auto key = args.is_object() ? args.find(command->lane_argument) : args.end();
    // The service's name in the key keeps equal values of two services in separate lanes. A
    // missing or non-text argument leaves the lane empty, and the call runs as an ordinary task;
    // an empty text still makes a lane, such as "sql|". This must come before the request is
    // moved, since the name's views point into it.
    if (key != args.end() && key->is_string()) lane = std::string(name->service) + "|" + key->get<std::string>();
  }
  // The task owns the service pointer, which keeps the plain `command` pointer valid until the
  // handler has run.
  auto run = [this, service = std::move(service), command, request = std::move(request), reply = std::move(reply),
              leaves_lane = !lane.empty()]() mutable {
    Result<LaneStep> step = first_part(*command, request, options_.channel_sink);
    request.args = Json();  // a large argument is freed before the answer travels on
    if (!step) {
      reply(step.error());
      return;
    }
    if (auto* answer = std::get_if<Answer>(&*step)) {
      reply(std::move(*answer));
      return;
    }
    auto finish = [rest = std::get<LaneFreeRest>(std::move(*step)), reply = std::move(reply)]() mutable {
      Result<Answer> answer = guarded(rest);
      rest = nullptr;  // what the rest held goes before the answer travels on
      reply(std::move(answer));
    };
    // Off its lane the rest runs as a task of its own; a call that had no lane finishes where it is.
    if (leaves_lane) {
      // Posting the rest lets the lane's next call start without waiting for it.
      workers_.post(std::move(finish));
    } else {
      finish();
    }
  };
  if (command->execution == Execution::inline_call) {
    run();
  } else if (!lane.empty()) {
    workers_.post_ordered(lane, std::move(run));
  } else {
    workers_.post(std::move(run));
  }
}

namespace {

// The answers of one batch, which come in any order and from any worker, kept as text in the batch's order.
class BatchAnswers {
 public:
  // The count must equal the number of requests, and each index must be answered once; the join
  // waits for the count to reach zero.
  BatchAnswers(std::size_t count, std::function<void(std::string)> reply)
      : texts_(count), left_(count), reply_(std::move(reply)) {}

  void answer(std::size_t index, Result<Answer> result) {
    // The answer becomes text where it arrives, so no answer's tree waits for the others.
    std::string text = result ? R"({"ok":)" + std::move(result).value().text() + "}"
                              : R"({"error":)" + to_json_text(Json(result.message())) + "}";
    std::string joined;
    {
      const std::lock_guard lock(mutex_);
      texts_[index] = std::move(text);
      // Only the thread that brings the last answer goes on to join them.
      if (--left_ > 0) return;
      // Two brackets plus one separator per text, which is one byte more than needed: {"ok":1} and
      // {"error":"x"} have 8 and 13 bytes, so 25 are reserved and 24 written.
      std::size_t size = 2;
      for (const auto& each : texts_) size += each.size() + 1;
      joined.reserve(size);
      joined += '[';
      for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (i > 0) joined += ',';
        joined += texts_[i];
      }
      joined += ']';
      texts_.clear();
    }
    // Called after the lock is released, so a slow reply does not run under the mutex.
    reply_(std::move(joined));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::size_t left_;
  std::function<void(std::string)> reply_;
};

}  // namespace

void Bridge::invoke_batch(std::vector<Result<CommandRequest>> requests, std::function<void(std::string)> reply) {
  // With no requests no answer would ever arrive to trigger the join, so the empty list is
  // answered here.
  if (requests.empty()) {
    reply("[]");
    return;
  }
  // Shared by the replies, so the collector lives until the last of them has gone.
  auto answers = std::make_shared<BatchAnswers>(requests.size(), std::move(reply));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // A request that could not be read still fills its place with its error, so the answers line
    // up with the requests by index.
    if (!requests[i]) {
      answers->answer(i, requests[i].error());
      continue;
    }
    invoke(std::move(*requests[i]), [answers, i](Result<Answer> result) { answers->answer(i, std::move(result)); });
  }
}

// Blocks the calling thread until the reply comes. A task that calls this from the last free
// worker would wait for work no thread is left to run.
Result<Json> Bridge::call(CommandRequest request) {
  // Shared with the reply, so the promise outlives set_value even when the waiting thread has
  // already returned.
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto answer = promise->get_future();
  invoke(std::move(request), [promise](Result<Answer> result) {
    // The first value() takes the answer out of the result, the second its JSON, which parses an
    // answer that was already written as text.
    promise->set_value(result ? Result<Json>(std::move(result).value().value()) : Result<Json>(result.error()));
  });
  return answer.get();
}

void Bridge::wait_idle() { workers_.wait_idle(); }

void Bridge::shutdown() { workers_.shutdown(); }

}  // namespace leafmark
