#include "lib/platform/input.h"

#include "lib/platform/os.h"

namespace qm::platform {

// Standard input is read on every system: it cannot be mapped.
Result<Input> ReadInputStdin() {
  return Input::FromRead(ReadStdin());
}

}  // namespace qm::platform
