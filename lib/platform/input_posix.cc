#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/platform/fd_posix.h"
#include "lib/platform/input.h"
#include "lib/platform/memory.h"
#include "lib/platform/os.h"
#include "lib/platform/parts.h"
#include "lib/platform/settle.h"

namespace qm::platform {

namespace {

// Reads [offset, offset + n) of the file into the same bytes of pages of
// their own; fewer only at the end of the file.
Result<size_t> ReadInto(int fd, char* pages, size_t offset, size_t n) {
  if (n == 0) return {0, {}};
#if defined(MADV_POPULATE_WRITE)
  // All pages of the range at once; without the call (older systems) the
  // read brings them in as it goes.
  (void)::madvise(pages + offset, n, MADV_POPULATE_WRITE);
#endif
  return ReadFullAt(fd, pages + offset, n, offset);
}

}  // namespace

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    text_ = std::move(other.text_);
    if (whole_ != nullptr) ::munmap(whole_, whole_pages_);
    fd_ = other.fd_;
    whole_ = other.whole_;
    whole_pages_ = other.whole_pages_;
    other.whole_ = nullptr;
    path_ = std::move(other.path_);
    size_ = other.size_;
    ended_short_.store(other.ended_short_.load());
    mtime_sec_ = other.mtime_sec_;
    mtime_nsec_ = other.mtime_nsec_;
    other.fd_ = -1;
  }
  return *this;
}

Input::~Input() {
  if (whole_ != nullptr) ::munmap(whole_, whole_pages_);
  whole_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<size_t> Input::Read(char* buf, size_t n, uint64_t offset) const {
  if (fd_ < 0 || whole_ != nullptr) return {0, {}};
  Result<size_t> r = ReadFullAt(fd_, buf, n, offset);
  if (r.error) return {0, Error("read " + path_ + ": " + r.error.message())};
  // The end came before the length the file had when it was opened: it was
  // cut short meanwhile. Check() reports it once the reader is done.
  if (r.value < n && offset + r.value < size_) ended_short_.store(true, std::memory_order_relaxed);
  return r;
}

Error Input::ReadWhole(const HeadCheck* check) {
  if (whole()) return {};
  // Pages of their own, not a string (that would fill them with zeros only
  // to read over them), brought in a range at a time: the read fills every
  // one, and taking them one fault at a time costs as much as the read
  // itself. Huge pages where the system has them: a 4 KiB fault costs more
  // than zeroing its page on a virtual machine, and 2 MiB pages cut the
  // system time of a large read to a fifth. (When the system has to compact
  // memory for them, now and then a read stalls; the median still gains a
  // sixth.) A large file is read in pieces at once (one per processor, up
  // to four, of at least 2 MiB each), each bringing in its own pages, as the
  // copy and the pages' zeroing take a processor each.
  size_t pages = size_ + 1;
  void* block = ::mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return Error("read " + path_ + ": " + std::strerror(errno));
  whole_ = static_cast<char*>(block);
  whole_pages_ = pages;
#if defined(MADV_HUGEPAGE)
  (void)::madvise(block, pages, MADV_HUGEPAGE);
#endif
  // The head first, where there is more than a head to read.
  size_t head = 0;
  if (check != nullptr && size_ > kHeadBytes) {
    Result<size_t> r = ReadInto(fd_, whole_, 0, kHeadBytes);
    if (r.error) return Error("read " + path_ + ": " + r.error.message());
    head = r.value;
    if (head < kHeadBytes) {  // cut short already
      size_ = head;
      ended_short_ = true;
      return {};
    }
    if (Error err = (*check)(std::string_view(whole_, head))) return err;
  }
  const size_t rest = size_ - head;
  const size_t pieces = PartsFor(rest, kReadPieceMinimum);
  Result<size_t> got[kMostParts];
  auto read_piece = [&](size_t k) {
    auto [from, to] = PartOf(rest, pieces, k);
    got[k] = ReadInto(fd_, whole_, head + from, to - from);
  };
  InParts(pieces, read_piece);
  // The first error; and for a file cut short while it was read, what it
  // still held, up to where it ended: the first piece that came short.
  size_t read = head + rest;
  for (size_t k = 0; k < pieces; ++k) {
    if (got[k].error) return Error("read " + path_ + ": " + got[k].error.message());
  }
  for (size_t k = 0; k < pieces; ++k) {
    auto [from, to] = PartOf(rest, pieces, k);
    if (got[k].value < to - from) {
      read = head + from + got[k].value;
      break;
    }
  }
  if (read < size_) {
    ended_short_ = true;
    size_ = read;
  }
  return {};
}

Error Input::ReadSettled(const HeadCheck* check) {
  const PositionedRead read_at = [this](char* buf, size_t n, uint64_t offset) {
    return ReadFullAt(fd_, buf, n, offset);
  };
  const HeadCheck twice = check != nullptr ? CheckedTwice(*check, read_at) : HeadCheck();
  for (int reads = 2;; reads += 2) {
    if (Error err = ReadWhole(check != nullptr ? &twice : nullptr)) return err;
    Result<bool> same = ReadsSameAgain(view(), read_at);
    if (same.error) return Error("read " + path_ + ": " + same.error.message());
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Error("read " + path_ + ": " + std::strerror(errno));
    const bool kept = static_cast<size_t>(st.st_size) == size_ && st.st_mtim.tv_sec == mtime_sec_ &&
                      st.st_mtim.tv_nsec == mtime_nsec_;
    if (same.value && kept && !ended_short_) {
      return {};
    }
    if (reads >= kMostReadsOfAChangingFile) return FileChangedError(path_);
    // Once more, as the file is now.
    ::munmap(whole_, whole_pages_);
    whole_ = nullptr;
    ended_short_ = false;
    size_ = static_cast<size_t>(st.st_size);
    mtime_sec_ = st.st_mtim.tv_sec;
    mtime_nsec_ = st.st_mtim.tv_nsec;
  }
}

Error Input::Check() const {
  if (fd_ < 0) return {};
  if (ended_short_) return FileChangedError(path_);
  // Cut and grown again, or rewritten in place: the size or the time of the
  // last change differs from what the file had when it was opened.
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Error("read " + path_ + ": " + std::strerror(errno));
  if (static_cast<size_t>(st.st_size) != size_ || st.st_mtim.tv_sec != mtime_sec_ ||
      st.st_mtim.tv_nsec != mtime_nsec_) {
    return FileChangedError(path_);
  }
  return {};
}

Result<Input> ReadInputFile(const std::string& path, const HeadCheck* check) {
  if (path.find('\0') != std::string::npos) {
    // Not a name the system can open: the reading path says so.
    return Input::FromRead(ReadFile(path, check));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return {Input(), Error("open " + path + ": " + std::strerror(errno))};
  }
  // A regular file stays open for reading by pieces, unless it may still be
  // being written: then it is read whole until two reads agree. Anything
  // else (a pipe, a device) is read whole now, and so is a regular file that
  // reports no length (files of /proc and of some FUSE systems have content
  // all the same): it is read to its end.
  struct stat st;
  struct timespec opened;
  ::clock_gettime(CLOCK_REALTIME, &opened);
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    Input in;
    in.fd_ = fd;
    in.path_ = path;
    in.size_ = static_cast<size_t>(st.st_size);
    in.mtime_sec_ = st.st_mtim.tv_sec;
    in.mtime_nsec_ = st.st_mtim.tv_nsec;
    constexpr int64_t kBillion = 1000 * 1000 * 1000;
    if (MayStillBeWritten(int64_t{st.st_mtim.tv_sec} * kBillion + st.st_mtim.tv_nsec,
                          int64_t{opened.tv_sec} * kBillion + opened.tv_nsec)) {
      if (Error err = in.ReadSettled(check)) return {Input(), std::move(err)};
    }
    return {std::move(in), {}};
  }
  ::close(fd);
  return Input::FromRead(ReadFile(path, check));
}

}  // namespace qm::platform
