#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/util/error.h"

// Whole reads and writes on POSIX file descriptors, shared by the input and
// the output side. Both wait for a descriptor left in non-blocking mode: the
// flag belongs to the open file that a parent shares with the tool, so a
// shell or process manager may hand over standard streams that way, and
// EAGAIN there means "not yet", not a failure.
namespace qm::platform {

// Reads up to size bytes into buf; fewer only at the end of the input. The
// error is the system's message alone.
Result<size_t> ReadFull(int fd, char* buf, size_t size);

// The same from offset of a regular file, leaving the file's position as it
// was (so other threads may read it at the same time).
Result<size_t> ReadFullAt(int fd, char* buf, size_t size, uint64_t offset);

// Writes all of data; the error is the system's message alone.
Error WriteFull(int fd, std::string_view data);

}  // namespace qm::platform
