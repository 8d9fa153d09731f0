#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

// Windows reads the input into memory; mapping brings no gain worth a second
// code path there.
Input& Input::operator=(Input&& other) noexcept {
  text_ = std::move(other.text_);
  return *this;
}

Input::~Input() = default;

Input Input::Mapped(const char* data, size_t size) {
  return Input(std::string(data, size));
}

Result<Input> ReadInputFile(const std::string& path) {
  return Input::FromRead(ReadFile(path));
}

}  // namespace qm::platform
