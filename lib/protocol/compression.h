#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::protocol {

// What a device's connection compresses: only metadata, nothing, or
// everything. Any value may be held; unknown text reads as kMetadata.
enum class Compression : int32_t {
  kMetadata = 0,
  kNever = 1,
  kAlways = 2,
};

// The document text: "metadata", "never", "always"; the empty text for a value
// without a name. Reading also takes "true" and "false", the boolean spellings
// of older documents.
Error UnmarshalText(Compression& v, std::string_view text);  // never fails
void MarshalText(const Compression& v, std::string& out);    // appends

// The display form: METADATA, NEVER, ALWAYS, or the decimal number.
std::string String(const Compression& v);

constexpr std::string_view TypeName(const Compression*) {
  return "Compression";
}

}  // namespace qm::protocol
