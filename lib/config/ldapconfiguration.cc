#include "lib/config/ldapconfiguration.h"

namespace qm::config {

using schema::Elem;
using LC = LDAPConfiguration;

namespace {

// The JSON key of Address is "addresd": stored documents use that spelling.
// No row has a default text: the load fills no defaults into this record.
constexpr schema::Field kLDAPFields[] = {
    Elem<&LC::Address>("address", {.json = "addresd", .omit_empty = true}),
    Elem<&LC::BindDN>("bindDN", {.omit_empty = true}),
    Elem<&LC::Transport>("transport", {.omit_empty = true}),
    Elem<&LC::InsecureSkipVerify>("insecureSkipVerify", {.omit_empty = true}),
};

}  // namespace

const schema::Record LDAPConfiguration::kRecord{kTypeName, kLDAPFields};

}  // namespace qm::config
