/*
 * Loops over the system calls until the requested bytes are moved, the input ends or a real error
 * occurs. Interrupted calls are repeated, and the stream functions sleep in poll when a descriptor
 * isn't ready, instead of spinning.
 */
#include "lib/platform/fd_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::platform {

namespace {

// Waits until fd is ready for events; a hang-up or error condition also
// counts as ready, so the next read or write reports it.
void WaitReady(int fd, short events) {
  // The timeout of -1 waits without limit.
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;
}

}  // namespace

Result<size_t> ReadFull(int fd, char* buf, size_t size) {
  size_t used = 0;
  while (used < size) {
    ssize_t n = ::read(fd, buf + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (WouldBlock(errno)) {
        WaitReady(fd, POLLIN);
        continue;
      }
      // Bytes already stored are reported along with the error.
      return {used, Error(std::strerror(errno))};
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  return {used, {}};
}

Result<size_t> ReadFullAt(int fd, char* buf, size_t size, uint64_t offset) {
  size_t used = 0;
  while (used < size) {
    // Both the buffer and the file offset advance by used, so a short read resumes where it
    // stopped.
    ssize_t n = ::pread(fd, buf + used, size - used, static_cast<off_t>(offset + used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {used, Error(std::strerror(errno))};
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  return {used, {}};
}

Error WriteFull(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (WouldBlock(errno)) {
        WaitReady(fd, POLLOUT);
        continue;
      }
      return Error(std::strerror(errno));
    }
    // A partial write drops only the accepted bytes; the rest goes round again.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace qm::platform
