// What the page's messages must show before a command runs (the per-run secret, the local origin), and
// the script that gives the page its marker object.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace leafmark {

/// The text a command gets when its message did not come from the application's own page.
inline constexpr std::string_view kForeignCallerText = "Command refused: it did not come from Leafmark's own page";

/// Whether `uri` lies on `local_origin` ("leafmark://app" covers "leafmark://app/…" and itself only).
bool is_local_uri(std::string_view local_origin, std::string_view uri);

struct PageCommand {
  std::string command;
  Json args = Json::object();
};

/// Reads one message of the injected script ({"secret","command","args"} as JSON text, args the arguments
/// object or its JSON text)
/// sent from a web view showing `view_uri`; refuses a wrong secret or a view that is not on the local origin.
Result<PageCommand> check_page_message(std::string_view secret, std::string_view local_origin,
                                       std::string_view view_uri, std::string_view message_text);

/// What one message of the injected script carries: one command, or several sent together (a batch,
/// {"secret","batch":[{"command","args"}, …]}), each entry read as a message's command is.
struct PageMessage {
  std::vector<Result<PageCommand>> commands;
  bool batch = false;
};

/// Reads a message of either form, refusing it whole as `check_page_message` does; in a batch, an entry
/// that is not a command is given as its error, the others stand.
Result<PageMessage> read_page_message(std::string_view secret, std::string_view local_origin, std::string_view view_uri,
                                      std::string_view message_text);

/// A fresh per-run secret: 32 random bytes as hex.
std::string make_run_secret();

/// The document-start script placing the frozen marker; `handler` is the script-message handler's name.
std::string marker_script(std::string_view secret, std::string_view handler);

/// Name of the window function (itself protected by the secret) through which the host delivers channel messages.
inline constexpr std::string_view kChannelDeliveryFunction = "__LEAFMARK_HOST_DELIVER__";

}  // namespace leafmark
