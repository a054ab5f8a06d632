/*
 * Guards and reads the messages the page sends to the host, and builds the script that lets the
 * page send them. A run secret is made once, placed in the script and repeated by it in each
 * message. Both readers first check the sender's address and that secret, and only then look at
 * commands. Replies to channels go the other way, through a delivery function in the script that
 * asks for the same secret.
 */
#include "serving/page_bridge.hpp"

#include <sodium.h>

#include <array>

namespace leafmark {

bool is_local_uri(std::string_view local_origin, std::string_view uri) {
  if (!uri.starts_with(local_origin)) return false;
  const std::string_view rest = uri.substr(local_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

namespace {

// The message as JSON once it shows it comes from the page on the local origin with the run's secret.
Result<Json> checked_envelope(std::string_view secret, std::string_view local_origin, std::string_view view_uri,
                              std::string_view message_text) {
  // The address is checked before the text is parsed, so a foreign page's message costs no
  // parsing. Nearly all refusals share one text, which does not tell the sender which check
  // failed; only too deep nesting is named.
  if (!is_local_uri(local_origin, view_uri)) return make_error(std::string(kForeignCallerText));
  auto parsed = parse_json(message_text);
  if (!parsed) {
    if (is_too_deep(parsed.error())) return make_error("the command message is " + parsed.message());
    return make_error(std::string(kForeignCallerText));
  }
  Json message = std::move(*parsed);
  if (!message.is_object()) return make_error(std::string(kForeignCallerText));
  const auto given = message.find("secret");
  if (given == message.end() || !given->is_string()) return make_error(std::string(kForeignCallerText));
  const auto& given_text = given->get_ref<const std::string&>();
  // Equal lengths come first because sodium_memcmp reads that many bytes from both sides, in a
  // time that does not depend on where they differ. An empty secret refuses every message, which
  // matters because make_run_secret returns one when it fails.
  if (given_text.size() != secret.size() || secret.empty() ||
      sodium_memcmp(given_text.data(), secret.data(), secret.size()) != 0) {
    return make_error(std::string(kForeignCallerText));
  }
  return message;
}

// The command and arguments of a message, or of one entry of a batch.
Result<PageCommand> command_of(Json& message) {
  // A batch entry can be any JSON value, so this is tested again although the envelope is known to
  // be an object.
  if (!message.is_object()) return make_error("malformed command message");
  const auto command = message.find("command");
  const auto args = message.find("args");
  if (command == message.end() || !command->is_string() || args == message.end()) {
    return make_error("malformed command message");
  }
  PageCommand out;
  out.command = command->get<std::string>();
  if (args->is_string()) {
    // Arguments sent as their own JSON text, the older form of the message.
    auto inner = parse_json(args->get_ref<const std::string&>());
    if (!inner) {
      if (is_too_deep(inner.error())) return make_error("the arguments of " + out.command + " are " + inner.message());
      return make_error("the arguments of " + out.command + " are not JSON: " + inner.message());
    }
    out.args = std::move(*inner);
  } else {
    out.args = std::move(*args);  // the marker's form: the arguments inline, so the message is parsed once
  }
  // A command without arguments may send null; handlers still receive an object. Arrays, numbers
  // and other values are refused.
  if (out.args.is_null()) out.args = Json::object();
  if (!out.args.is_object()) return make_error("the arguments of " + out.command + " must be a JSON object");
  return out;
}

}  // namespace

// Reads single commands only: a message that carries just a batch has no command and is answered
// as malformed.
Result<PageCommand> check_page_message(std::string_view secret, std::string_view local_origin,
                                       std::string_view view_uri, std::string_view message_text) {
  auto message = checked_envelope(secret, local_origin, view_uri, message_text);
  if (!message) return message.error();
  return command_of(*message);
}

Result<PageMessage> read_page_message(std::string_view secret, std::string_view local_origin, std::string_view view_uri,
                                      std::string_view message_text) {
  auto message = checked_envelope(secret, local_origin, view_uri, message_text);
  if (!message) return message.error();
  PageMessage out;
  const auto batch = message->find("batch");
  // The presence of "batch" alone decides the form; a "command" beside it is then ignored.
  if (batch == message->end()) {
    auto command = command_of(*message);
    if (!command) return command.error();
    out.commands.emplace_back(std::move(*command));
    return out;
  }
  if (!batch->is_array() || batch->empty()) return make_error("malformed command message");
  out.batch = true;
  out.commands.reserve(batch->size());
  // A malformed entry is stored as an error in its own place instead of failing the batch, so
  // results keep the order of the calls.
  for (auto& entry : *batch) out.commands.push_back(command_of(entry));
  return out;
}

std::string make_run_secret() {
  // A positive result means the library was initialised already, so only a negative one is a
  // failure.
  if (sodium_init() < 0) return {};
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Two hex digits for each of the 32 bytes, and one place for the closing zero.
  std::array<char, 65> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return {hex.data()};
}

// The script does nothing in frames or where the handler is missing. It keeps the secret in a
// closure and takes hold of postMessage and JSON.stringify when it runs, so later replacements by
// page code do not affect it. The delivery function returns false only for a wrong secret; a
// message for an unregistered channel is dropped and still gives true.
std::string marker_script(std::string_view secret, std::string_view handler) {
  // The secret and the handler are fixed texts of [0-9a-z] made by the host, never page data.
  std::string script = R"JS((() => {
  "use strict";
  const secret = "@SECRET@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers["@HANDLER@"];
  if (!handler || window !== window.top) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const callbacks = new Map();
  let nextChannel = 1;
  const marker = Object.freeze({
    invoke(command, argumentsJson) {
      // The arguments go in as they are (JSON text from the page's own client), so the host parses once.
      const message = '{"secret":' + stringify(secret) + ',"command":' + stringify(String(command)) + ',"args":' + String(argumentsJson) + "}";
      return post(message).then((answer) => String(answer));
    },
    invokeBatch(calls) {
      // Several commands in one message; the answer lists each one's answer in the same order.
      const entries = Array.from(calls, ([command, argumentsJson]) => '{"command":' + stringify(String(command)) + ',"args":' + String(argumentsJson) + "}");
      const message = '{"secret":' + stringify(secret) + ',"batch":[' + entries.join(",") + "]}";
      return post(message).then((answer) => String(answer));
    },
    registerChannel(onMessage) {
      const id = nextChannel++;
      callbacks.set(id, onMessage);
      return id;
    },
    unregisterChannel(id) {
      callbacks.delete(id);
    },
  });
  Object.defineProperty(window, "__LEAFMARK_HOST__", { value: marker, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "@DELIVER@", {
    value: Object.freeze(function (given, id, messageJson) {
      if (given !== secret) return false;
      const callback = callbacks.get(id);
      if (callback) callback(messageJson);
      return true;
    }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  const auto replace = [&script](std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a value that contained its own placeholder
    // could not cause an endless loop.
    for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size())) {
      script.replace(at, from.size(), to);
    }
  };
  replace("@SECRET@", secret);
  replace("@HANDLER@", handler);
  replace("@DELIVER@", kChannelDeliveryFunction);
  return script;
}

}  // namespace leafmark
