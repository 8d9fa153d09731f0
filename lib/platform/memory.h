#pragma once

#include <cstddef>
#include <string_view>

namespace qm::platform {

// Prepares the allocator for building a tree of about `expected` bytes of
// small objects. On Linux the heap is grown once and marked for transparent
// huge pages, which cuts the page faults of a large load about tenfold; on
// other systems, and for small inputs, nothing happens.
void PrepareHeap(size_t expected);

// The same for the allocator's arena of the calling thread, other than the
// main one, in blocks that are advised one by one (such an arena is made of
// separate regions).
void PrepareThreadHeap(size_t expected);

// Asks for huge pages for a fresh block of `bytes` at begin that is about to
// be filled, when it is one the allocator maps on its own (32 MiB or more
// once PrepareHeap ran): such a block lies outside the heap that PrepareHeap
// marked, and would otherwise be faulted in 4 KiB at a time. Does nothing for
// smaller blocks, nor on systems without the advice.
void AdviseLargeBlock(void* begin, size_t bytes);

// Gives the memory of text[from, up_to) back to the system (reading it
// afterwards gives zeros): for a large text that is read once from front to
// back, so that it and what is built from it are not both whole in memory.
// All of the text before up_to must have been passed. Only whole pages go;
// for a text as large as a block AdviseLargeBlock marks, whole huge pages, as
// giving back part of one splits it, which costs more than the memory is
// worth. A page that straddles from goes too, as the text before it was
// passed, so pieces given back one after the other leave no page behind.
// Does nothing on systems without the call.
void ReleasePages(std::string_view text, size_t from, size_t up_to);

}  // namespace qm::platform
