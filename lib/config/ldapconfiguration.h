#pragma once

#include <string>
#include <string_view>

#include "lib/config/ldaptransport.h"
#include "lib/schema/schema.h"

namespace qm::config {

// The LDAP server that the GUI authenticates against in LDAP mode.
struct LDAPConfiguration {
  std::string Address;
  std::string BindDN;
  LDAPTransport Transport{};
  bool InsecureSkipVerify = false;

  static constexpr std::string_view kTypeName = "LDAPConfiguration";
  static const schema::Record kRecord;
};

}  // namespace qm::config
