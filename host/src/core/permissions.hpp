// The resolved permission tables and the check that every command from a page passes before dispatch.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafmark {

/// Where a granted page may come from: the host's own local origin, or remote addresses matching a pattern.
struct ExecutionContext {
  bool local = true;
  std::vector<std::string> remote_url_patterns;
};

/// One grant of a command: the calling page's context and the window / web-view label patterns it applies to.
struct GrantEntry {
  ExecutionContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::string> scope;
};

/// Full command name ("plugin:sql|execute") to its grant entries.
using CommandGrants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct PermissionTables {
  CommandGrants allowed;
  CommandGrants denied;
};

/// Who sent a command: the calling window's label, its web view's label and the page's origin.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string origin;
};

enum class Access {
  allowed,              ///< goes on to its service (which may still not know it: "not found")
  refused,              ///< answered with the refusal text, no service sees it
  application_command,  ///< a name without the "plugin:" prefix from the local origin: answered "not found"
};

/// The bridge's own command that hands a page the stored data of a progress channel; exempt from the check.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

/// Decides whether `command` from `caller` may run. `caller_is_local` says whether the caller's origin is the
/// host's own local origin (the bridge knows which origin that is).
Access check_access(const PermissionTables& tables, std::string_view command, const Caller& caller,
                    bool caller_is_local);

/// "Command <name> not allowed by ACL"
std::string refusal_text(std::string_view command);
/// "Command <name> not found"
std::string not_found_text(std::string_view command);

}  // namespace leafmark
