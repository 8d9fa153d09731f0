#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::config {

// How the connection to the LDAP server is protected.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class LDAPTransport : int64_t {
  kPlain = 0,
  kTLS = 1,
  kStartTLS = 2,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::config

namespace qm::text {

template <>
struct EnumTraits<config::LDAPTransport> {
  using enum config::LDAPTransport;
  static constexpr std::string_view kTypeName = "LDAPTransport";
  static constexpr EnumName<config::LDAPTransport> kNames[] = {
      {kPlain, "plain"},
      {kTLS, "tls"},
      {kStartTLS, "starttls"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr config::LDAPTransport kUnknownValue = kPlain;
};

}  // namespace qm::text
