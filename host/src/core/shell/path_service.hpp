// The "path" service: the user's and the application's folders on this system, and the lexical path helpers
// (join, normalize, resolve, dirname, basename, extname, is_absolute), which never touch the disk.
#pragma once

#include "core/bridge.hpp"
#include "core/shell/desktop.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace leafmark::shell {

/// The folder that a directory number or name ("AppData", 14) stands for, or nothing when it has none here.
std::optional<std::filesystem::path> base_directory(const Desktop& desktop, std::string_view identifier,
                                                    std::string_view name);

std::shared_ptr<const Service> make_path_service(const Desktop& desktop, std::string identifier);

}  // namespace leafmark::shell
