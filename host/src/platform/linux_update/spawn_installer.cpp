#include "platform/linux_update/spawn_installer.hpp"

#include <spawn.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace leafmark::linux_update {

Result<void> spawn_installer(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = arguments;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn (not posix_spawnp): the exact verified file runs, never one found on the search path.
  const int failed = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0)
    return make_error("The update installer could not be started: " + std::string(std::strerror(failed)));
  return {};
}

}  // namespace leafmark::linux_update
