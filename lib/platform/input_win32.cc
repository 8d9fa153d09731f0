#include "lib/platform/input.h"
#include "lib/platform/os.h"

namespace qm::platform {

// Windows reads the file with the system's own call, which copes with a file
// that changes size meanwhile.
Result<Input> ReadInputFile(const std::string& path) {
  return Input::FromRead(ReadFile(path));
}

}  // namespace qm::platform
