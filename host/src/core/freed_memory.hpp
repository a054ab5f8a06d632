// Giving memory back to the system after a large call: the allocator otherwise keeps what a large
// argument or answer freed in its arenas for the life of the process.
#pragma once

#include <cstddef>

namespace leafmark {

/// Texts of at least this size count as large: after them the freed memory is given back.
inline constexpr std::size_t kLargeMessageBytes = std::size_t{1} << 20;

/// Lets the kept room of large answers and of reading JSON go and returns the allocator's free memory in
/// every arena to the system (a no-op where the allocator cannot).
void return_freed_memory();

/// Makes every large block (a row list, an answer's text) its own mapping, given back the moment it is
/// freed: the allocator would otherwise raise that bar after the first large free and keep later large
/// blocks in arenas that a trim cannot always empty. Called once, before any thread starts.
void keep_large_blocks_returnable();

}  // namespace leafmark
