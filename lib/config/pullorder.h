#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::config {

// The order in which a folder fetches needed files.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class PullOrder : int64_t {
  kRandom = 0,
  kAlphabetic = 1,
  kSmallestFirst = 2,
  kLargestFirst = 3,
  kOldestFirst = 4,
  kNewestFirst = 5,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::config

namespace qm::text {

template <>
struct EnumTraits<config::PullOrder> {
  using enum config::PullOrder;
  static constexpr std::string_view kTypeName = "PullOrder";
  static constexpr EnumName<config::PullOrder> kNames[] = {
      {kRandom, "random"},
      {kAlphabetic, "alphabetic"},
      {kSmallestFirst, "smallestFirst"},
      {kLargestFirst, "largestFirst"},
      {kOldestFirst, "oldestFirst"},
      {kNewestFirst, "newestFirst"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr config::PullOrder kUnknownValue = kRandom;
};

}  // namespace qm::text
