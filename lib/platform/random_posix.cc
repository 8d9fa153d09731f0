/*
 * Fills a buffer with random bytes through getrandom, and falls back to reading /dev/urandom where
 * the kernel lacks that call. Both loops count the bytes done, so short results and interrupted
 * calls resume where they stopped.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "lib/platform/random.h"

namespace qm::platform {
namespace {

std::string SystemText(int code) {
  return std::generic_category().message(code);
}

// For kernels older than the getrandom call.
Error ReadDevURandom(std::span<uint8_t> buf) {
  int fd;
  do {
    fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error("open /dev/urandom: " + SystemText(errno));
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::read(fd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno. A read of 0 bytes sets no errno, so it is
      // reported as EIO.
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return Error("read /dev/urandom: " + SystemText(code));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace

Error SecureRandomBytes(std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    // Large requests may be cut short by signals; keep asking for the rest.
    ssize_t n = ::getrandom(buf.data() + done, buf.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Only the part not yet filled goes to the fallback.
      if (errno == ENOSYS) return ReadDevURandom(buf.subspan(done));
      return Error("getrandom: " + SystemText(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace qm::platform
