#pragma once

#include <cstdint>
#include <span>

#include "lib/util/error.h"

namespace qm::platform {

// Fills buf completely with bytes from the operating system's
// cryptographically secure generator. An error names the failing call and
// the system's reason; buf is then unspecified.
Error SecureRandomBytes(std::span<uint8_t> buf);

}  // namespace qm::platform
