#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib/platform/os.h"

namespace qm::platform {

namespace {

Error SystemError(std::string_view op, std::string_view name, int err) {
  std::string msg(op);
  msg.append(" ").append(name).append(": ").append(std::strerror(err));
  return Error(std::move(msg));
}

// Reads fd to its end into out, growing the buffer as the data comes.
Error ReadAll(int fd, size_t initial, std::string& out, std::string_view name) {
  out.resize(initial < 512 ? 512 : initial);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.clear();
      return SystemError("read", name, err);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  return {};
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> Getenv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Result<std::string> Hostname() {
  char buf[256];
  if (::gethostname(buf, sizeof buf) != 0) {
    return {"", Error(std::string("hostname: ") + std::strerror(errno))};
  }
  buf[sizeof buf - 1] = '\0';
  return {std::string(buf), {}};
}

Result<std::string> ReadFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {"", SystemError("open", path, errno)};
  struct stat st;
  size_t size_hint = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_hint = static_cast<size_t>(st.st_size) + 1;  // +1 sees the end in one read
  }
  Result<std::string> r;
  r.error = ReadAll(fd, size_hint, r.value, path);
  ::close(fd);
  return r;
}

Result<std::string> ReadStdin() {
  Result<std::string> r;
  r.error = ReadAll(0, 512, r.value, "/dev/stdin");
  return r;
}

Error WriteAll(StdStream stream, std::string_view data) {
  int fd = stream == StdStream::kOut ? 1 : 2;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void InitStdStreams() {}

std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return path;
}

}  // namespace qm::platform
