#include "core/worker_pool.hpp"

#include <algorithm>

namespace leafmark {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(std::max<std::size_t>(threads, 1));
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    task();
    return;
  }
  queue_.push_back(std::move(task));
  lock.unlock();
  wake_.notify_one();  // after unlocking, so the woken worker does not block on the mutex at once
}

void WorkerPool::post_ordered(const std::string& lane, std::function<void()> task) {
  std::unique_lock lock(mutex_);
  const auto [entry, fresh] = lanes_.try_emplace(lane);
  entry->second.push_back(std::move(task));
  lane_posts_.fetch_add(1, std::memory_order_release);
  if (!fresh) return;  // the lane's drain is queued or running and will reach this task
  if (stopping_) {
    lock.unlock();
    drain(lane);
    return;
  }
  queue_.emplace_back([this, lane] { drain(lane); });
  lock.unlock();
  wake_.notify_one();
}

void WorkerPool::drain(const std::string& lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Only this drain erases its lane, so the entry stays valid while the lock is let go.
    const auto entry = lanes_.find(lane);
    if (entry->second.empty() && !next_task_came(lock, lane)) {
      lanes_.erase(entry);
      return;
    }
    auto task = std::move(entry->second.front());
    entry->second.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // its captures go before the next task starts
    lock.lock();
  }
}

bool WorkerPool::next_task_came(std::unique_lock<std::mutex>& lock, const std::string& lane) {
  const auto deadline = std::chrono::steady_clock::now() + kLaneLinger;
  std::uint64_t seen = lane_posts_.load(std::memory_order_acquire);
  lock.unlock();
  for (;;) {
    const bool posted = lane_posts_.load(std::memory_order_acquire) != seen;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (posted || late) {
      lock.lock();
      if (stopping_) return !lanes_.find(lane)->second.empty();
      if (!lanes_.find(lane)->second.empty()) return true;
      if (late) return false;
      seen = lane_posts_.load(std::memory_order_acquire);  // another lane's task: keep waiting for this one
      lock.unlock();
    }
    std::this_thread::yield();
  }
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0 && lanes_.empty(); });
}

void WorkerPool::shutdown() {
  std::call_once(shutdown_once_, [this] {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // A task may end the program from a worker (the update hand-off): that worker cannot join itself.
    for (auto& thread : threads_) {
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
      } else {
        thread.join();
      }
    }
  });
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0 && lanes_.empty()) idle_.notify_all();
  }
}

}  // namespace leafmark
