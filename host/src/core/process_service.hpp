// The process service ("plugin:process|exit" and "restart") and the resource command "plugin:resources|close".
#pragma once

#include "core/bridge.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace leafmark {

/// Ends the program the shell's way. Both calls run the normal exit steps first; when they succeed the
/// program ends and the command is never answered, otherwise the command fails with the error.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  virtual Result<void> exit(int code) = 0;
  /// Starts the same executable again with the same arguments, then ends with exit code 0.
  virtual Result<void> restart() = 0;
};

/// "exit" with `code` (0 when omitted) and "restart", acting on the caller's thread (the event loop).
std::shared_ptr<const Service> make_process_service(ProcessControl& control);

/// Host-side objects held for a page under numeric ids (the update handles).
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<void> resource);
  [[nodiscard]] std::shared_ptr<void> get(std::uint32_t rid) const;
  /// Drops the object; an id that holds nothing is an error.
  Result<void> close(std::uint32_t rid);
  /// Drops every object (at exit).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<void>> resources_;
};

/// The "resources" service: "close" with `rid`.
std::shared_ptr<const Service> make_resources_service(ResourceTable& table);

}  // namespace leafmark
