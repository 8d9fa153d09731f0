#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

namespace {

// The one mapped input of the process, as the fault handler sees it.
std::atomic<uintptr_t> g_map_begin{0};
std::atomic<uintptr_t> g_map_end{0};  // rounded up to whole pages
std::atomic<uintptr_t> g_page_size{4096};
std::atomic<bool> g_map_cut{false};

// SIGBUS from a page of the input that the file no longer backs (it was
// truncated after it was mapped): the rest of the mapping is replaced by
// zero-filled memory and the access is made again, now reading zeros.
// Check() then reports the change. A fault anywhere else is not ours: the
// default action is restored and the repeated access ends the process as
// it would have without this handler. Only async-signal-safe calls here
// (mmap and sigaction are plain system calls).
void OnBusError(int, siginfo_t* info, void*) {
  uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  uintptr_t begin = g_map_begin.load(std::memory_order_relaxed);
  uintptr_t end = g_map_end.load(std::memory_order_relaxed);
  if (begin != 0 && at >= begin && at < end) {
    uintptr_t page = at & ~(g_page_size.load(std::memory_order_relaxed) - 1);
    void* p = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      g_map_cut.store(true, std::memory_order_relaxed);
      return;
    }
  }
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &dfl, nullptr);
}

bool GuardMapping(const char* data, size_t size) {
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  g_page_size.store(static_cast<uintptr_t>(page));
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  uintptr_t mask = static_cast<uintptr_t>(page) - 1;
  g_map_begin.store(begin);
  g_map_end.store((begin + size + mask) & ~mask);
  struct sigaction sa{};
  sa.sa_sigaction = OnBusError;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(SIGBUS, &sa, nullptr) == 0;
}

}  // namespace

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    this->~Input();
    text_ = std::move(other.text_);
    mapped_ = other.mapped_;
    mapped_size_ = other.mapped_size_;
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    mtime_sec_ = other.mtime_sec_;
    mtime_nsec_ = other.mtime_nsec_;
    other.mapped_ = nullptr;
    other.mapped_size_ = 0;
    other.fd_ = -1;
  }
  return *this;
}

Input::~Input() {
  if (mapped_ != nullptr) {
    ::munmap(const_cast<char*>(mapped_), mapped_size_);
    g_map_begin.store(0);
    g_map_end.store(0);
  }
  if (fd_ >= 0) ::close(fd_);
  mapped_ = nullptr;
  fd_ = -1;
}

Error Input::Check() const {
  if (mapped_ == nullptr) return {};
  if (g_map_cut.load()) return FileChangedError(path_);
  // Cut and grown again, or rewritten in place: the size or the time of the
  // last change differs from what the file had when it was mapped.
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Error("read " + path_ + ": " + std::strerror(errno));
  if (static_cast<size_t>(st.st_size) != mapped_size_ || st.st_mtim.tv_sec != mtime_sec_ ||
      st.st_mtim.tv_nsec != mtime_nsec_) {
    return FileChangedError(path_);
  }
  return {};
}

Result<Input> ReadInputFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    // Not a name the system can open: the reading path says so.
    return Input::FromRead(ReadFile(path));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return {Input(), Error("open " + path + ": " + std::strerror(errno))};
  }
  // A regular file is mapped, with its pages brought in at once. Other
  // files, and any failure to map or to guard the mapping, take the reading
  // path.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_t size = static_cast<size_t>(st.st_size);
    void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (addr != MAP_FAILED) {
      if (GuardMapping(static_cast<const char*>(addr), size)) {
        Input in;
        in.mapped_ = static_cast<const char*>(addr);
        in.mapped_size_ = size;
        in.fd_ = fd;
        in.path_ = path;
        in.mtime_sec_ = st.st_mtim.tv_sec;
        in.mtime_nsec_ = st.st_mtim.tv_nsec;
        return {std::move(in), {}};
      }
      ::munmap(addr, size);
    }
  }
  ::close(fd);
  return Input::FromRead(ReadFile(path));
}

}  // namespace qm::platform
