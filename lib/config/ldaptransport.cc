/*
 * Converts LDAPTransport to and from text through one name table. Reading reports no error: a text
 * without a match becomes kPlain. A value without a name is written as "unknown", which therefore
 * reads back as kPlain.
 */
#include "lib/config/ldaptransport.h"

#include "lib/text/enum_text.h"

namespace qm::config {
namespace {

constexpr text::EnumName<LDAPTransport> kNames[] = {
    {LDAPTransport::kPlain, "plain"},
    {LDAPTransport::kTLS, "tls"},
    {LDAPTransport::kStartTLS, "starttls"},
};
constexpr text::EnumTexts<LDAPTransport> kTexts{kNames, {}};

}  // namespace

Error UnmarshalText(LDAPTransport& v, std::string_view text) {
  v = text::EnumFromText(kTexts, text, LDAPTransport::kPlain);
  return Error{};
}

void MarshalText(const LDAPTransport& v, std::string& out) {
  // Appends, so what the caller already has in out stays.
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const LDAPTransport& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::config
