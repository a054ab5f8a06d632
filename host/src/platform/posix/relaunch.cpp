/*
 * Starts another instance of the running program and returns without waiting for it; ending the
 * current process is left to the caller.
 */
#include "platform/posix/relaunch.hpp"

#include <spawn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere in a header

namespace leafmark::posix {

Result<void> relaunch_self(const std::vector<std::string>& arguments) {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return make_error("cannot find the running executable: " + error.message());
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawn takes char* but does not write
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // posix_spawn reads up to this null pointer. The entries before it point into `arguments`, which
  // must stay unchanged until the call returns.
  argv.push_back(nullptr);
  pid_t child = 0;
  // The error number is the return value, not errno.
  const int code = posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ);
  if (code != 0) return make_error("cannot start " + executable.string() + ": " + std::strerror(code));
  return {};
}

}  // namespace leafmark::posix
