// A fixed set of worker threads that run the database and update commands, one task per call, and the
// ordered lanes on them: the tasks of one lane run one at a time, in the order they were posted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  /// finished. A busy lane keeps one worker and runs its tasks back to back there; a lane whose tasks stop
  /// keeps its worker for `kLaneLinger` more, then takes no thread and no memory.
  void post_ordered(const std::string& lane, std::function<void()> task);
  /// Blocks until every task posted so far (and any they posted) has finished.
  void wait_idle();
  /// Finishes the queued tasks and joins the threads (a worker calling it detaches itself). Idempotent.
  void shutdown();

  /// How long a lane's worker waits for the lane's next task before giving the lane up. A caller that
  /// waits for each answer sends its next statement within microseconds of the last answer: caught here,
  /// it runs at once instead of after a sleeping thread has been woken, which costs about as much again.
  static constexpr std::chrono::microseconds kLaneLinger{50};

 private:
  void work();
  void drain(const std::string& lane);
  /// With the lock held and the lane empty: waits up to `kLaneLinger` for a task on any lane, and tells
  /// whether this lane has one now. The lock is held again on return.
  bool next_task_came(std::unique_lock<std::mutex>& lock, const std::string& lane);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, std::deque<std::function<void()>>, std::less<>> lanes_;  // lanes with work only
  std::size_t running_ = 0;
  std::atomic<std::uint64_t> lane_posts_{0};  // counts posts to lanes, so a lingering worker need not lock
  bool stopping_ = false;
  std::once_flag shutdown_once_;
  std::vector<std::thread> threads_;
};

}  // namespace leafmark
