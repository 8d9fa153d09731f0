#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

// Windows reads the input into memory: a mapped file there cannot be cut
// short by others (it would keep editors from rewriting it), and mapping
// brings no gain worth a second code path.
Input& Input::operator=(Input&& other) noexcept {
  text_ = std::move(other.text_);
  return *this;
}

Input::~Input() = default;

Error Input::Check() const {
  return {};
}

Result<Input> ReadInputFile(const std::string& path) {
  return Input::FromRead(ReadFile(path));
}

}  // namespace qm::platform
