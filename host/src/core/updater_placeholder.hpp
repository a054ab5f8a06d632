// Stands in for the update service until it is built: its four commands exist and answer a clear error.
#pragma once

#include "core/bridge.hpp"

#include <memory>
#include <string_view>

namespace leafmark {

inline constexpr std::string_view kUpdaterUnavailableText = "The update service is not available yet in this build of Leafmark.";

std::shared_ptr<const Service> make_updater_placeholder_service();

}  // namespace leafmark
