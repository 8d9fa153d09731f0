#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), mapped_size_);
    text_ = std::move(other.text_);
    mapped_ = other.mapped_;
    mapped_size_ = other.mapped_size_;
    other.mapped_ = nullptr;
    other.mapped_size_ = 0;
  }
  return *this;
}

Input::~Input() {
  if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), mapped_size_);
}

Input Input::Mapped(const char* data, size_t size) {
  Input in;
  in.mapped_ = data;
  in.mapped_size_ = size;
  return in;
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
  // A regular file is mapped, with its pages brought in at once, which is
  // markedly faster than copying it into a buffer. Other files, and any
  // failure to map, take the reading path.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_t size = static_cast<size_t>(st.st_size);
    void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (addr != MAP_FAILED) {
      ::close(fd);
      return {Input::Mapped(static_cast<const char*>(addr), size), {}};
    }
  }
  ::close(fd);
  return Input::FromRead(ReadFile(path));
}

}  // namespace qm::platform
