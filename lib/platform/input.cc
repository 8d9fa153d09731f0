#include "lib/platform/input.h"

#include "lib/platform/os.h"

namespace qm::platform {

// Standard input is read whole on every system: a pipe cannot be read twice,
// and its length is not known before its end.
Result<Input> ReadInputStdin(const HeadCheck* check) {
  return Input::FromRead(ReadStdin(check));
}

}  // namespace qm::platform
