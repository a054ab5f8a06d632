#include "core/answer_buffers.hpp"

#include "core/freed_memory.hpp"

#include <cstddef>
#include <mutex>
#include <vector>

namespace leafmark::answer_buffers {
namespace {

// The library's paged read has several answers written side by side on the workers while others go to the
// page: with fewer buffers than that, the rest grow afresh, each step of a few megabytes a fresh mapping.
constexpr std::size_t kKept = 6;

struct Kept {
  std::mutex mutex;
  std::vector<std::string> buffers;
};

Kept& kept() {
  static Kept instance;
  return instance;
}

}  // namespace

std::string take() {
  auto& all = kept();
  std::string buffer;
  const std::lock_guard lock(all.mutex);
  if (!all.buffers.empty()) {
    buffer = std::move(all.buffers.back());
    all.buffers.pop_back();
  }
  return buffer;
}

void give_back(std::string text) {
  if (text.size() < kLargeMessageBytes) return;
  text.clear();
  auto& all = kept();
  const std::lock_guard lock(all.mutex);
  if (all.buffers.size() < kKept) all.buffers.push_back(std::move(text));
}

void release() {
  std::vector<std::string> going;
  auto& all = kept();
  {
    const std::lock_guard lock(all.mutex);
    going.swap(all.buffers);
  }
}

}  // namespace leafmark::answer_buffers
