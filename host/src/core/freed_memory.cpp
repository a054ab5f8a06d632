#include "core/freed_memory.hpp"

#include "core/answer_buffers.hpp"
#include "core/json.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace leafmark {

void return_freed_memory() {
  answer_buffers::release();
  release_json_reading_room();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keep_large_blocks_returnable() {
#if defined(__GLIBC__)
  // Setting the bar at all fixes it; the value is the allocator's own starting one.
  constexpr int kLargeBlockBytes = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

}  // namespace leafmark
