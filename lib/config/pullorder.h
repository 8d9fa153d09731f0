#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::config {

// The order in which a folder fetches needed files.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kRandom.
enum class PullOrder : int64_t {
  kRandom = 0,
  kAlphabetic = 1,
  kSmallestFirst = 2,
  kLargestFirst = 3,
  kOldestFirst = 4,
  kNewestFirst = 5,
};

Error UnmarshalText(PullOrder& v, std::string_view text);  // never fails
void MarshalText(const PullOrder& v, std::string& out);    // appends
std::string String(const PullOrder& v);
constexpr std::string_view TypeName(const PullOrder*) {
  return "PullOrder";
}

}  // namespace qm::config
