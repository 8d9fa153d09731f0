#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::config {

// How the GUI checks a password: against its own stored hash, or by LDAP.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class AuthMode : int64_t {
  kStatic = 0,
  kLDAP = 1,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::config

namespace qm::text {

template <>
struct EnumTraits<config::AuthMode> {
  using enum config::AuthMode;
  static constexpr std::string_view kTypeName = "AuthMode";
  static constexpr EnumName<config::AuthMode> kNames[] = {
      {kStatic, "static"},
      {kLDAP, "ldap"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr config::AuthMode kUnknownValue = kStatic;
};

}  // namespace qm::text
