// A fixed set of worker threads that run the database and update commands, one task per call.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace leafmark {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Queues a task; tasks start in the order they were posted. After shutdown the task runs on the caller.
  void post(std::function<void()> task);
  /// Blocks until every task posted so far (and any they posted) has finished.
  void wait_idle();
  /// Finishes the queued tasks and joins the threads (a worker calling it detaches itself). Idempotent.
  void shutdown();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::once_flag shutdown_once_;
  std::vector<std::thread> threads_;
};

}  // namespace leafmark
