#include "lib/platform/os.h"
#include "lib/platform/output.h"

namespace qm::platform {

// A terminal takes the bytes as they are: it decodes UTF-8 itself.
StreamSink StdStreamSink(StdStream stream) {
  return {[stream](std::string_view data) { return WriteAll(stream, data); }, nullptr};
}

}  // namespace qm::platform
