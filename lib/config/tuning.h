#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::config {

// The database tuning profile.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kAuto.
enum class Tuning : int64_t {
  kAuto = 0,
  kSmall = 1,
  kLarge = 2,
};

Error UnmarshalText(Tuning& v, std::string_view text);  // never fails
void MarshalText(const Tuning& v, std::string& out);    // appends
std::string String(const Tuning& v);
constexpr std::string_view TypeName(const Tuning*) {
  return "Tuning";
}

}  // namespace qm::config
