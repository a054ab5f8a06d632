// The normal exit steps: what must happen, once, before the process ends (closing every database pool).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace leafmark {

class ExitSteps {
 public:
  /// Adds a step; steps run in the order they were added.
  void add(std::function<void()> step);
  /// Runs every step once; later calls (from another exit path) do nothing.
  void run();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> steps_;
  bool ran_ = false;
};

}  // namespace leafmark
