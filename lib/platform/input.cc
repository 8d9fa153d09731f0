#include "lib/platform/input.h"

#include "lib/platform/os.h"

namespace qm::platform {

Input Input::Uninitialized(size_t size) {
  Input in;
  in.buffer_ = LargeBuffer(size);
  in.size_ = size;
  return in;
}

// Standard input is read the same way on every system.
Result<Input> ReadInputStdin() {
  return Input::FromRead(ReadStdin());
}

}  // namespace qm::platform
