#include "lib/platform/output.h"

namespace qm::platform {

Output& Stdout() {
  static Output out(StdStream::kOut, 64 * 1024);
  return out;
}

Output& Stderr() {
  static Output err(StdStream::kErr, 4096);
  return err;
}

}  // namespace qm::platform
