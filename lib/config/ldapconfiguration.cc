#include "lib/config/ldapconfiguration.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using LC = LDAPConfiguration;

namespace {

// The JSON key of Address is "addresd": stored documents use that spelling.
constexpr schema::Field kLDAPFields[] = {
    MakeField<&LC::Address>("Address", XmlForm::kElem, "address", Omit::kEmpty, "addresd"),
    MakeField<&LC::BindDN>("BindDN", XmlForm::kElem, "bindDN", Omit::kEmpty, "bindDN"),
    MakeField<&LC::Transport>("Transport", XmlForm::kElem, "transport", Omit::kEmpty, "transport"),
    MakeField<&LC::InsecureSkipVerify>("InsecureSkipVerify", XmlForm::kElem, "insecureSkipVerify",
                                       Omit::kEmpty, "insecureSkipVerify", "false"),
};

}  // namespace

const schema::Record LDAPConfiguration::kRecord{kTypeName, kLDAPFields};

}  // namespace qm::config
