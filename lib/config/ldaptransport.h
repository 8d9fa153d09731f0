#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::config {

// How the connection to the LDAP server is protected.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kPlain.
enum class LDAPTransport : int64_t {
  kPlain = 0,
  kTLS = 1,
  kStartTLS = 2,
};

Error UnmarshalText(LDAPTransport& v, std::string_view text);  // never fails
void MarshalText(const LDAPTransport& v, std::string& out);    // appends
std::string String(const LDAPTransport& v);
constexpr std::string_view TypeName(const LDAPTransport*) {
  return "LDAPTransport";
}

}  // namespace qm::config
