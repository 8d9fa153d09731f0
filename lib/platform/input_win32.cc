#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

// Windows reads the input whole at once: no file stays open (an open file
// there keeps editors from rewriting it), and a file that changed while it
// was read is reported by the read itself (ReadFile compares the handle's
// length and last-write time before and after, and reads a file changed
// just now once more), so there is nothing left for Check to see.
Input& Input::operator=(Input&& other) noexcept {
  text_ = std::move(other.text_);
  return *this;
}

Input::~Input() = default;

Result<size_t> Input::Read(char*, size_t, uint64_t) const {
  return {0, {}};
}

Error Input::ReadWhole(const HeadCheck*) {
  return {};
}

Error Input::Check() const {
  return {};
}

Result<Input> ReadInputFile(const std::string& path, const HeadCheck* check) {
  return Input::FromRead(ReadFile(path, check));
}

}  // namespace qm::platform
