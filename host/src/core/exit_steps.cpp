/*
 * Queues exit steps and runs them at most once, outside the lock, so a step may itself call `run`
 * without deadlock.
 */
#include "core/exit_steps.hpp"

namespace leafmark {

void ExitSteps::add(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  steps_.push_back(std::move(step));
}

void ExitSteps::run() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(mutex_);
    if (ran_) return;
    ran_ = true;
    steps.swap(steps_);
  }
  for (auto& step : steps) step();
}

}  // namespace leafmark
