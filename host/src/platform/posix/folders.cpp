// Known folders on Linux: the roaming data under the XDG config home, the local data under the XDG data home.
#include "platform/platform.hpp"

#include <cstdlib>

namespace leafmark::platform {
namespace {

Result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_under_home,
                                      std::string_view identifier) {
  const char* xdg = std::getenv(variable);  // read at start-up, before any thread writes the environment
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / identifier;
  const char* home = std::getenv("HOME");  // as above
  if (home != nullptr && *home == '/') return std::filesystem::path(home) / fallback_under_home / identifier;
  return make_error(std::string("neither ") + variable + " nor HOME names an absolute folder");
}

}  // namespace

Result<std::filesystem::path> roaming_app_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_CONFIG_HOME", ".config", identifier);
}

Result<std::filesystem::path> local_app_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

}  // namespace leafmark::platform
