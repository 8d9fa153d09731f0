#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/platform/fd_posix.h"
#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

namespace {

Error ReadError(const std::string& path, std::string_view reason) {
  std::string msg = "read " + path + ": ";
  msg.append(reason);
  return Error(std::move(msg));
}

}  // namespace

Result<Input> ReadInputFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    // Not a name the system can open: the reading path says so.
    return Input::FromRead(ReadFile(path));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {Input(), Error("open " + path + ": " + std::strerror(errno))};

  // A regular file is read straight into one buffer of the size it has now.
  // Other files (pipes, devices, files that report no size) take the path
  // that gathers blocks until the end.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return Input::FromRead(ReadFile(path));
  }
  size_t size = static_cast<size_t>(st.st_size);
  Input in = Input::Uninitialized(size);
  Result<size_t> got = ReadFull(fd, in.data(), size);
  if (got.error) {
    ::close(fd);
    return {Input(), ReadError(path, got.error.message())};
  }
  if (got.value < size) {
    // Cut short by another process (an editor rewriting the file in place):
    // what was read is a torn copy, not the document.
    ::close(fd);
    return {Input(), ReadError(path, "the file shrank while it was read")};
  }
  // A file that grew meanwhile is read on to its new end, as a stream would.
  char probe[4096];
  Result<size_t> more = ReadFull(fd, probe, sizeof probe);
  if (more.error) {
    ::close(fd);
    return {Input(), ReadError(path, more.error.message())};
  }
  if (more.value == 0) {
    ::close(fd);
    return {std::move(in), {}};
  }
  std::string text(in.view());
  text.append(probe, more.value);
  if (more.value == sizeof probe) {
    for (;;) {
      Result<size_t> r = ReadFull(fd, probe, sizeof probe);
      if (r.error) {
        ::close(fd);
        return {Input(), ReadError(path, r.error.message())};
      }
      text.append(probe, r.value);
      if (r.value < sizeof probe) break;
    }
  }
  ::close(fd);
  return {Input(std::move(text)), {}};
}

}  // namespace qm::platform
