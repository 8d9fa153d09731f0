/*
 * Converts AuthMode to and from text through one name table, so reading and writing share their
 * spellings. Reading returns an empty Error for any text, with kStatic handed over as the fallback
 * value.
 */
#include "lib/config/authmode.h"

#include "lib/text/enum_text.h"

namespace qm::config {
namespace {

constexpr text::EnumName<AuthMode> kNames[] = {
    {AuthMode::kStatic, "static"},
    {AuthMode::kLDAP, "ldap"},
};
constexpr text::EnumTexts<AuthMode> kTexts{kNames, {}};

}  // namespace

Error UnmarshalText(AuthMode& v, std::string_view text) {
  v = text::EnumFromText(kTexts, text, AuthMode::kStatic);
  return Error{};
}

void MarshalText(const AuthMode& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const AuthMode& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::config
