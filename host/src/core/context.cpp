/*
 * Looks up one service's settings by reference, falling back to a shared static null.
 */
#include "core/context.hpp"

namespace leafmark {

const Json& AppContext::settings_of(std::string_view service) const {
  static const Json kNone;
  const auto found = service_settings.find(service);
  return found == service_settings.end() ? kNone : found->second;
}

}  // namespace leafmark
