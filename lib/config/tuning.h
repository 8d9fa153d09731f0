#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::config {

// The database tuning profile.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class Tuning : int64_t {
  kAuto = 0,
  kSmall = 1,
  kLarge = 2,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::config

namespace qm::text {

template <>
struct EnumTraits<config::Tuning> {
  using enum config::Tuning;
  static constexpr std::string_view kTypeName = "Tuning";
  static constexpr EnumName<config::Tuning> kNames[] = {
      {kAuto, "auto"},
      {kSmall, "small"},
      {kLarge, "large"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr config::Tuning kUnknownValue = kAuto;
};

}  // namespace qm::text
