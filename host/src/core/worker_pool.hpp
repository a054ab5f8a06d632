// A fixed set of worker threads that run the database and update commands, one task per call, and the
// ordered lanes on them: the tasks of one lane run one at a time, in the order they were posted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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
  /// Queues a task on the lane `lane`: it starts only after every task posted earlier on that lane has
  /// finished. A busy lane keeps one worker and runs its tasks back to back there; an idle lane takes no
  /// thread and no memory.
  void post_ordered(const std::string& lane, std::function<void()> task);
  /// Blocks until every task posted so far (and any they posted) has finished.
  void wait_idle();
  /// Finishes the queued tasks and joins the threads (a worker calling it detaches itself). Idempotent.
  void shutdown();

 private:
  void work();
  void drain(const std::string& lane);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, std::deque<std::function<void()>>, std::less<>> lanes_;  // lanes with work only
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::once_flag shutdown_once_;
  std::vector<std::thread> threads_;
};

}  // namespace leafmark
