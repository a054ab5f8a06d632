// Room for large answer texts, kept from one answer to the next while a run of them lasts (the library's
// pages): each large block is a fresh mapping of its own (see keep_large_blocks_returnable), and the page
// faults of writing megabytes into fresh pages cost more than writing the text. The kept room goes when
// the freed memory is given back.
#pragma once

#include <string>

namespace leafmark::answer_buffers {

/// An empty text with the room of a large answer that came back, or with no room when none did.
std::string take();
/// Keeps the room of a large answer's text (one of at least kLargeMessageBytes, after which the freed
/// memory is given back) for a later answer; any other text just goes.
void give_back(std::string text);
/// Lets all the kept room go.
void release();

}  // namespace leafmark::answer_buffers
