// A pool of connections to one database file: up to a fixed number, opened on demand, lent one caller at a time.
#pragma once

#include "core/result.hpp"
#include "core/sql/connection.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace leafmark::sql {

struct PoolSettings {
  std::size_t max_connections = 10;
  std::chrono::milliseconds acquire_timeout{30000};
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  /// Opens the pool with its first connection, so a file that cannot be opened fails here.
  static Result<std::shared_ptr<Pool>> open(std::filesystem::path path, PoolSettings settings);

  /// A connection on loan; it goes back to the pool when the lease ends.
  class Lease {
   public:
    Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
        : pool_(std::move(pool)), connection_(std::move(connection)) {}
    ~Lease();
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> connection_;
  };

  /// Lends an idle connection, opens a new one while below the limit, or waits for one to come back.
  Result<Lease> acquire();
  /// Refuses new loans, waits for the lent connections to come back and closes every connection.
  void close();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Pool(std::filesystem::path path, PoolSettings settings) : path_(std::move(path)), settings_(settings) {}
  void give_back(std::unique_ptr<Connection> connection);

  std::filesystem::path path_;
  PoolSettings settings_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_count_ = 0;
  bool closed_ = false;
};

}  // namespace leafmark::sql
