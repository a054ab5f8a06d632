#include "core/freed_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace leafmark {

void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace leafmark
