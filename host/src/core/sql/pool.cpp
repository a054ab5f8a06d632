/*
 * Lends connections under one mutex and takes them back when a lease ends. open_count_ covers idle
 * and lent connections and those still being opened, and the limit is checked against it. A lease
 * holds the pool by shared pointer, so the pool outlives its loans.
 */
#include "core/sql/pool.hpp"

namespace leafmark::sql {

Result<std::shared_ptr<Pool>> Pool::open(std::filesystem::path path, PoolSettings settings) {
  std::shared_ptr<Pool> pool(new Pool(std::move(path), settings));
  auto first = Connection::open(pool->path_);
  if (!first) return first.error();
  pool->idle_.push_back(std::move(*first));
  pool->open_count_ = 1;
  return pool;
}

Pool::Lease::~Lease() {
  if (pool_ && connection_) pool_->give_back(std::move(connection_));
}

Result<Pool::Lease> Pool::acquire() {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + settings_.acquire_timeout;
  for (;;) {
    if (closed_) return make_error("attempted to acquire a connection on a closed pool");
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(shared_from_this(), std::move(connection));
    }
    if (open_count_ < settings_.max_connections) {
      ++open_count_;
      // Opening happens without the lock so that other callers can borrow and return meanwhile.
      // The slot is already counted, which keeps the limit; a failed open gives it back and wakes
      // a waiter.
      lock.unlock();
      auto connection = Connection::open(path_);
      if (!connection) {
        lock.lock();
        --open_count_;
        returned_.notify_one();
        return connection.error();
      }
      return Lease(shared_from_this(), std::move(*connection));
    }
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && !closed_) {
      return make_error("pool timed out while waiting for an open connection");
    }
  }
}

void Pool::give_back(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    connection.reset();
    --open_count_;
  } else {
    idle_.push_back(std::move(connection));
  }
  returned_.notify_all();
}

void Pool::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  // With 4 open and 3 idle the count drops to 1, and the wait ends when that last lease returns. A
  // thread must not call this while holding a lease itself.
  open_count_ -= idle_.size();
  idle_.clear();
  returned_.notify_all();
  returned_.wait(lock, [this] { return open_count_ == 0; });
}

}  // namespace leafmark::sql
