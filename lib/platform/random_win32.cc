#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "lib/platform/random.h"

namespace qm::platform {

Error SecureRandomBytes(std::span<uint8_t> buf) {
  // The length parameter is 32 bits wide; serve larger requests in pieces.
  constexpr size_t kMaxChunk = 1u << 30;
  size_t done = 0;
  while (done < buf.size()) {
    size_t chunk = buf.size() - done;
    if (chunk > kMaxChunk) chunk = kMaxChunk;
    NTSTATUS status = ::BCryptGenRandom(nullptr, buf.data() + done, static_cast<ULONG>(chunk),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return Error(std::string("BCryptGenRandom failed with status ") + code);
    }
    done += chunk;
  }
  return {};
}

}  // namespace qm::platform
