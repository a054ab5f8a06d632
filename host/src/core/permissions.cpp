/*
 * Decides whether a page's command may run by matching its caller against the deny and allow
 * tables. The exempt fetch command and names without the plugin prefix are settled before either
 * table is read. For the rest, both tables go through the same chain: command name, page context,
 * then label patterns. A command that no entry matches is refused.
 */
#include "core/permissions.hpp"

#include "core/glob.hpp"

#include <algorithm>

namespace leafmark {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, text); });
}

// Local and remote grants never overlap: a local entry ignores its URL patterns, and a remote
// entry never matches a local caller, even if a pattern fits its origin.
bool context_matches(const ExecutionContext& context, const Caller& caller, bool caller_is_local) {
  if (context.local) return caller_is_local;
  return !caller_is_local && any_matches(context.remote_url_patterns, caller.origin);
}

// One matching label, window or web view, is enough; an entry with both pattern lists empty
// matches nobody.
bool entry_matches(const GrantEntry& entry, const Caller& caller, bool caller_is_local) {
  if (!context_matches(entry.context, caller, caller_is_local)) return false;
  return any_matches(entry.window_patterns, caller.window_label) ||
         any_matches(entry.webview_patterns, caller.webview_label);
}

bool table_matches(const CommandGrants& table, std::string_view command, const Caller& caller, bool caller_is_local) {
  const auto found = table.find(command);
  if (found == table.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const GrantEntry& entry) { return entry_matches(entry, caller, caller_is_local); });
}

}  // namespace

Access check_access(const PermissionTables& tables, std::string_view command, const Caller& caller,
                    bool caller_is_local) {
  if (command == kChannelFetchCommand) return Access::allowed;
  if (!command.starts_with(kPluginPrefix)) {
    return caller_is_local ? Access::application_command : Access::refused;
  }
  // Denials come first, so they win when both tables match.
  if (table_matches(tables.denied, command, caller, caller_is_local)) return Access::refused;
  if (table_matches(tables.allowed, command, caller, caller_is_local)) return Access::allowed;
  return Access::refused;
}

std::string refusal_text(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace leafmark
