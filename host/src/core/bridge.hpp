// The command bridge: checks each command from a page against the permission tables and dispatches it to
// the service that offers it, inline or as one task on the worker pool, answering JSON or one error text.
#pragma once

#include "core/channel.hpp"
#include "core/json.hpp"
#include "core/permissions.hpp"
#include "core/result.hpp"
#include "core/worker_pool.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace leafmark {

/// One command as a page sent it.
struct CommandRequest {
  std::string command;  ///< full name, "plugin:sql|execute"
  Json args = Json::object();
  Caller caller;
};

/// What a command answers: a value, or one already written out as JSON text (a select's rows go from the
/// database straight to text, with no tree of values between).
class Answer {
 public:
  Answer(Json value) : answer_(std::move(value)) {}  // a value converts to an answer
  /// An answer that is `json_text`, which must be JSON as to_json_text writes it.
  static Answer written(std::string json_text);

  /// The answer as JSON text.
  [[nodiscard]] std::string text() &&;
  /// The answer as a value (written text is read back).
  [[nodiscard]] Json value() &&;

 private:
  struct Written {
    std::string text;
  };
  explicit Answer(Written written) : answer_(std::move(written)) {}
  std::variant<Json, Written> answer_;
};

using Reply = std::function<void(Result<Answer>)>;

/// What a command handler sees of its call.
class CommandCall {
 public:
  CommandCall(const CommandRequest& request, std::string_view name, const ChannelSink& sink)
      : request_(request), name_(name), sink_(sink) {}

  [[nodiscard]] const Json& args() const { return request_.args; }
  [[nodiscard]] const Caller& caller() const { return request_.caller; }
  /// The command's own name without its service ("execute").
  [[nodiscard]] std::string_view name() const { return name_; }

  /// Argument `key` as a text; a missing or mistyped argument gives the bridge's "invalid args" text.
  [[nodiscard]] Result<std::string> text(std::string_view key) const;
  /// Argument `key` as a text, or nothing when it is absent or null.
  [[nodiscard]] Result<std::optional<std::string>> optional_text(std::string_view key) const;
  /// Argument `key` as a whole number, `fallback` when absent or null.
  [[nodiscard]] Result<long long> integer(std::string_view key, std::optional<long long> fallback) const;
  /// Argument `key` as a channel to the calling page.
  [[nodiscard]] Result<std::shared_ptr<Channel>> channel(std::string_view key) const;
  /// "invalid args `key` for command `name`: reason"
  [[nodiscard]] Error invalid_args(std::string_view key, std::string_view reason) const;

 private:
  const CommandRequest& request_;
  std::string_view name_;
  const ChannelSink& sink_;
};

using CommandHandler = std::function<Result<Answer>(const CommandCall&)>;

/// The rest of a command that no longer needs its lane: work whose outcome later commands of the lane
/// can neither change nor see, so it runs beside them.
using LaneFreeRest = std::function<Result<Answer>()>;
/// What the part of a command that runs in its lane gives: the answer, or the rest still to do.
using LaneStep = std::variant<Answer, LaneFreeRest>;
using SteppedHandler = std::function<Result<LaneStep>(const CommandCall&)>;

/// Where a handler runs: on the caller's thread (the shell's main thread), as its own worker-pool task, or
/// as a task of the lane its lane argument names, after every earlier command of that lane (a stepped
/// command holds its lane only for its first part).
enum class Execution { inline_call, worker_task, ordered_task, ordered_step };

/// A named set of commands, registered on the bridge as "plugin:<name>|<command>".
class Service {
 public:
  explicit Service(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] const std::string& name() const { return name_; }
  /// Adds a command; a name given twice is a programming error and throws std::logic_error.
  Service& add(std::string command, Execution execution, CommandHandler handler);
  /// Adds a command whose calls with the same text in `lane_argument` run one at a time in arrival order
  /// (a call without that text runs as a worker task and answers its own "invalid args").
  Service& add_ordered(std::string command, std::string lane_argument, CommandHandler handler);
  /// Adds a command ordered as `add_ordered`'s whose handler may answer with the rest of its work, which
  /// then runs as its own worker task while the lane goes on to its next command.
  Service& add_ordered_step(std::string command, std::string lane_argument, SteppedHandler handler);

  struct Command {
    Execution execution;
    CommandHandler handler;  // every command's but a stepped one's
    std::string lane_argument;
    SteppedHandler stepped;  // a stepped command's
  };
  [[nodiscard]] const Command* find(std::string_view command) const;

 private:
  std::string name_;
  std::map<std::string, Command, std::less<>> commands_;
};

struct BridgeOptions {
  /// The host's own local origin; a caller whose origin equals it counts as local.
  std::string local_origin;
  std::size_t worker_threads = 8;
  /// Where channel messages go (the platform layer delivers them to the page).
  ChannelSink channel_sink;
};

class Bridge {
 public:
  Bridge(const PermissionTables& tables, BridgeOptions options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  /// Registers a service; a service name registered twice is refused.
  Result<void> register_service(std::shared_ptr<const Service> service);

  /// Checks and dispatches one command; `reply` is called exactly once, possibly on a worker thread.
  void invoke(CommandRequest request, Reply reply);
  /// Checks and dispatches several commands sent together, each exactly as `invoke` would, in the given
  /// order (one lane's commands still run in that order); `reply` is called once, when the last has
  /// answered, with every answer in that order as one JSON list of {"ok": result} or {"error": text}.
  /// A command that could not be read is given as its error and answers that error.
  void invoke_batch(std::vector<Result<CommandRequest>> requests, std::function<void(std::string)> reply);
  /// Dispatches and waits for the answer (tests and benchmarks).
  Result<Json> call(CommandRequest request);

  [[nodiscard]] const std::string& local_origin() const { return options_.local_origin; }
  /// Waits until every worker task has answered.
  void wait_idle();
  /// Finishes the queued tasks and stops the worker threads; later tasks run inline.
  void shutdown();

 private:
  [[nodiscard]] std::shared_ptr<const Service> find_service(std::string_view name) const;

  const PermissionTables& tables_;
  BridgeOptions options_;
  mutable std::shared_mutex services_mutex_;
  std::map<std::string, std::shared_ptr<const Service>, std::less<>> services_;
  WorkerPool workers_;
};

}  // namespace leafmark
