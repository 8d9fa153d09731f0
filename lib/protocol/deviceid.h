#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "lib/util/error.h"
#include "lib/util/hash.h"

namespace qm::protocol {

// The first 8 bytes of a device identifier as a big-endian number.
struct ShortID {
  uint64_t value = 0;

  // The first 7 letters of the base-32 text of the 8 bytes (the first group of
  // the identifier's text form); empty for 0.
  std::string String() const;
  bool operator==(const ShortID&) const = default;
};

// A device's identity: 32 bytes (a hash of its certificate). The text form is
// the base-32 text in eight groups of seven letters with four check letters;
// the all-zero identifier means "no device" and is the empty text.
class DeviceID {
 public:
  std::array<uint8_t, 32> bytes{};

  // The canonical text form, or "" for the zero identifier.
  std::string String() const;
  // -1, 0 or +1 by the bytes taken as unsigned values, the first difference
  // deciding.
  int Compare(const DeviceID& other) const;
  ShortID Short() const;
  bool operator==(const DeviceID&) const = default;
};

inline constexpr DeviceID ZeroDeviceID{};

// Reads the forgiving spellings users type: any case, the digits 0, 1 and 8
// for O, I and B, "-" and spaces anywhere, "=" at the ends, with or without
// check letters. The empty text is the zero identifier. Errors:
//   "<text>": device ID invalid: incorrect length
//   Digit 'x' not valid in alphabet "..."
//   "<folded text>": check digit incorrect
//   illegal base32 data at input byte N
// On error v keeps its value.
Error UnmarshalText(DeviceID& v, std::string_view text);

// Appends the canonical text form ("" for the zero identifier).
void MarshalText(const DeviceID& v, std::string& out);

constexpr std::string_view TypeName(const DeviceID*) {
  return "DeviceID";
}

}  // namespace qm::protocol

// A document can hold identifiers chosen to collide on any part of them,
// so sets of identifiers hash all 32 bytes under the process's random key.
template <>
struct std::hash<qm::protocol::DeviceID> {
  size_t operator()(const qm::protocol::DeviceID& id) const noexcept {
    return static_cast<size_t>(qm::HashBytes(id.bytes.data(), id.bytes.size()));
  }
};
