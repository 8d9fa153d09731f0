#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/platform/fd_posix.h"
#include "lib/platform/os.h"

namespace qm::platform {

namespace {

Error SystemError(std::string_view op, std::string_view name, int err) {
  std::string msg(op);
  msg.append(" ").append(name).append(": ").append(std::strerror(err));
  return Error(std::move(msg));
}

// Reads fd to its end into out, with check looking at the head first (see
// HeadCheck). A regular file is read straight into one buffer of its size.
// Anything else (a pipe, a terminal) is gathered in blocks that grow as the
// data comes and joined once at the end: the peak is then about twice the
// input, where a doubling buffer would need up to three times, and block
// pages that are never filled are never touched.
Error ReadAll(int fd, std::string& out, std::string_view name, const HeadCheck* check) {
  auto fail = [&](const Error& err) {
    out.clear();
    std::string msg = "read ";
    msg.append(name).append(": ").append(err.message());
    return Error(std::move(msg));
  };
  out.clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at < st.st_size) {
      out.resize(static_cast<size_t>(st.st_size - at));
      // The head first, when there is more than a head.
      size_t done = 0;
      if (check != nullptr && out.size() > kHeadBytes) {
        Result<size_t> r = ReadFull(fd, out.data(), kHeadBytes);
        if (r.error) return fail(r.error);
        done = r.value;
        if (done == kHeadBytes) {
          if (Error err = (*check)(std::string_view(out.data(), done))) {
            out.clear();
            return err;
          }
        }
      }
      Result<size_t> r = ReadFull(fd, out.data() + done, out.size() - done);
      if (r.error) return fail(r.error);
      if (done + r.value < out.size()) {  // cut short meanwhile: a torn copy
        out.clear();
        return FileChangedError(name);
      }
    }
  }
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size;
  };
  std::vector<Block> blocks;
  size_t total = 0;
  // A file that grew: expect little. Otherwise the first block is the head.
  size_t block_size = out.empty() ? kHeadBytes : 4096;
  bool looked = check == nullptr || !out.empty();
  for (;;) {
    Block b{std::unique_ptr<char[]>(new char[block_size]), 0};
    Result<size_t> r = ReadFull(fd, b.data.get(), block_size);
    if (r.error) return fail(r.error);
    b.size = r.value;
    total += b.size;
    if (b.size > 0) blocks.push_back(std::move(b));
    if (r.value < block_size) break;
    if (!looked) {
      looked = true;
      if (Error err = (*check)(std::string_view(blocks.front().data.get(), block_size))) {
        out.clear();
        return err;
      }
    }
    block_size = std::min<size_t>(block_size * 2, 64 * 1024 * 1024);
  }
  if (blocks.empty()) return {};
  out.reserve(out.size() + total);
  for (const Block& b : blocks) out.append(b.data.get(), b.size);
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
  // A NUL would cut the name short and look up another variable.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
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

Result<std::string> ReadFile(const std::string& path, const HeadCheck* check) {
  // A NUL would cut the name short and open another file.
  if (path.find('\0') != std::string::npos) return {"", SystemError("open", path, EINVAL)};
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {"", SystemError("open", path, errno)};
  Result<std::string> r;
  r.error = ReadAll(fd, r.value, path, check);
  ::close(fd);
  return r;
}

Result<std::string> ReadStdin(const HeadCheck* check) {
  Result<std::string> r;
  r.error = ReadAll(0, r.value, "/dev/stdin", check);
  return r;
}

Error WriteAll(StdStream stream, std::string_view data) {
  return WriteFull(stream == StdStream::kOut ? 1 : 2, data);
}

void InitStdStreams() {}

std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return path;
}

}  // namespace qm::platform
