#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::config {

// How the GUI checks a password: against its own stored hash, or by LDAP.
// Any value may be held; values without a name are written as "unknown", and
// unknown text reads as kStatic.
enum class AuthMode : int64_t {
  kStatic = 0,
  kLDAP = 1,
};

Error UnmarshalText(AuthMode& v, std::string_view text);  // never fails
void MarshalText(const AuthMode& v, std::string& out);    // appends
std::string String(const AuthMode& v);
constexpr std::string_view TypeName(const AuthMode*) {
  return "AuthMode";
}

}  // namespace qm::config
