// Test-only host: the same core, context and permission check as the window, driven by JSON lines.
//
//   leafmark_bridge_harness --data-dir DIR
//
// Reads one command per line on standard input:
//   {"id": <any>, "cmd": "plugin:sql|execute", "args": {...}, "window": "main", "origin": "local"}
// ("window" defaults to "main", "origin" to "local", the word for the host's own local origin) and writes one
// line per command on standard output: {"id", "ok": true, "result"} or {"id", "ok": false, "error"}.
// A line {"id", "batch": [<command without id>, …]} runs its commands as the window runs a batch of the page's
// and answers {"id", "ok": true, "result": [{"ok": result} or {"error": text}, …]} once all have answered.
// Answers come in completion order. Channel messages are written as {"channel": <id>, "index", ...}.
// End of input ends the harness once every pending answer is written and every pool is closed.

#include "core/context.hpp"
#include "core/host_core.hpp"
#include "core/json.hpp"
#include "core/shell/shell_services.hpp"
#include "fake_desktop.hpp"
#include "platform/linux_update/installer_hand_off.hpp"
#include "platform/posix/relaunch.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using leafmark::Json;

constexpr const char* kLocalOrigin = "leafmark://app";

class LineWriter {
 public:
  void write(const Json& line) { write_text(leafmark::to_json_text(line)); }

  void write_text(std::string text) {
    text += "\n";
    const std::lock_guard lock(mutex_);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      // Nobody reads the answers any more: end at once rather than run commands whose answers are lost.
      std::_Exit(1);
    }
  }

 private:
  std::mutex mutex_;
};

void answer(LineWriter& out, const Json& id, leafmark::Result<leafmark::Answer> result) {
  if (result) {
    out.write_text(R"({"id":)" + leafmark::to_json_text(id) + R"(,"ok":true,"result":)" +
                   std::move(result).value().text() + "}");
  } else {
    out.write(Json{{"id", id}, {"ok", false}, {"error", result.message()}});
  }
}

class HarnessProcess final : public leafmark::ProcessControl {
 public:
  HarnessProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  void attach(leafmark::HostCore& core) { core_ = &core; }

  leafmark::Result<void> exit(int code) override {
    core_->exit_steps().run();
    std::exit(code);  // the exit steps have stopped every worker
  }

  leafmark::Result<void> restart() override {
    core_->exit_steps().run();
    if (auto started = leafmark::posix::relaunch_self(arguments_); !started) return started;
    std::exit(0);  // the exit steps have stopped every worker
  }

 private:
  std::vector<std::string> arguments_;
  leafmark::HostCore* core_ = nullptr;
};

// Turns one command of a line into a request, or gives its fault.
bool parse_command(const Json& message, leafmark::CommandRequest& request, std::string& fault) {
  if (!message.is_object()) {
    fault = "malformed command line: expected a JSON object";
    return false;
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    fault = R"(malformed command line: "cmd" must be a command name)";
    return false;
  }
  request.command = cmd->get<std::string>();
  const auto args = message.find("args");
  if (args != message.end() && !args->is_null() && !args->is_object()) {
    fault = "malformed command line: \"args\" must be an object";
    return false;
  }
  request.args = (args == message.end() || args->is_null()) ? Json::object() : *args;
  const Json window = message.value("window", Json("main"));
  const Json origin = message.value("origin", Json("local"));
  if (!window.is_string() || !origin.is_string()) {
    fault = R"(malformed command line: "window" and "origin" must be texts)";
    return false;
  }
  request.caller.window_label = window.get<std::string>();
  request.caller.webview_label = request.caller.window_label;
  request.caller.origin = origin.get<std::string>() == "local" ? kLocalOrigin : origin.get<std::string>();
  return true;
}

// Runs one input line: a command, or a batch of them; a line that cannot be read is answered at once.
void run_line(leafmark::Bridge& bridge, LineWriter& out, const std::string& line) {
  auto parsed = leafmark::parse_json(line);
  if (!parsed) {
    answer(out, Json(), leafmark::make_error("malformed command line: " + parsed.message()));
    return;
  }
  const Json message = std::move(*parsed);
  const Json id = message.is_object() ? message.value("id", Json()) : Json();
  const auto batch = message.is_object() ? message.find("batch") : message.end();
  if (batch == message.end()) {
    leafmark::CommandRequest request;
    std::string fault;
    if (!parse_command(message, request, fault)) {
      answer(out, id, leafmark::make_error(fault));
      return;
    }
    bridge.invoke(std::move(request),
                  [&out, id](leafmark::Result<leafmark::Answer> result) { answer(out, id, std::move(result)); });
    return;
  }
  if (!batch->is_array()) {
    answer(out, id, leafmark::make_error(R"(malformed command line: "batch" must be a list)"));
    return;
  }
  std::vector<leafmark::Result<leafmark::CommandRequest>> requests;
  for (const auto& entry : *batch) {
    leafmark::CommandRequest request;
    std::string fault;
    if (parse_command(entry, request, fault)) {
      requests.emplace_back(std::move(request));
    } else {
      requests.emplace_back(leafmark::make_error(fault));
    }
  }
  bridge.invoke_batch(std::move(requests), [&out, id](const std::string& answers) {
    out.write_text(R"({"id":)" + leafmark::to_json_text(id) + R"(,"ok":true,"result":)" + answers + "}");
  });
}

int run_harness(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  std::string data_dir;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--data-dir") data_dir = arguments[i + 1];
  }
  if (data_dir.empty()) {
    std::cerr << "usage: leafmark_bridge_harness --data-dir DIR\n";
    return 2;
  }

  LineWriter out;
  const leafmark::AppContext context = leafmark::build_generated_context({});
  HarnessProcess process(arguments);
  leafmark::BridgeOptions options;
  options.local_origin = kLocalOrigin;
  options.channel_sink = [&out](std::uint32_t channel, const Json& payload) {
    Json line{{"channel", channel}};
    for (const auto& [key, value] : payload.items()) line[key] = value;
    out.write(line);
  };
  auto core = leafmark::HostCore::create(context, {data_dir}, std::move(options), process,
                                         leafmark::linux_update::installer_hand_off());
  if (!core) {
    std::cerr << "error while running Leafmark: " << core.message() << "\n";
    return 101;
  }
  process.attach(**core);
  // No display here: the shell's services see a desktop of one window in the manifest's state.
  leafmark::test::FakeDesktop desktop(context);
  if (auto shell = leafmark::shell::register_shell_services(**core, context, desktop); !shell) {
    std::cerr << "error while running Leafmark: " << shell.message() << "\n";
    return 101;
  }
  if (auto started = (*core)->start(); !started) {
    std::cerr << "error while running Leafmark: " << started.message() << "\n";
    return 101;
  }

  for (std::string line; std::getline(std::cin, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    run_line((*core)->bridge(), out, line);
  }
  (*core)->bridge().wait_idle();
  (*core)->exit_steps().run();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return run_harness(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "the bridge harness stopped: " << failure.what() << "\n";
    return 1;
  }
}
