#include "lib/config/guiconfiguration.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using GC = GUIConfiguration;

namespace {

constexpr schema::Field kGUIFields[] = {
    MakeField<&GC::Enabled>("Enabled", XmlForm::kAttr, "enabled", Omit::kNo, "enabled", "true"),
    MakeField<&GC::RawAddress>("RawAddress", XmlForm::kElem, "address", Omit::kNo, "address",
                               "127.0.0.1:8384"),
    MakeField<&GC::User>("User", XmlForm::kElem, "user", Omit::kEmpty, "user"),
    MakeField<&GC::Password>("Password", XmlForm::kElem, "password", Omit::kEmpty, "password"),
    MakeField<&GC::AuthMode>("AuthMode", XmlForm::kElem, "authMode", Omit::kEmpty, "authMode"),
    MakeField<&GC::RawUseTLS>("RawUseTLS", XmlForm::kAttr, "tls", Omit::kNo, "useTLS"),
    MakeField<&GC::APIKey>("APIKey", XmlForm::kElem, "apikey", Omit::kEmpty, "apiKey"),
    MakeField<&GC::InsecureAdminAccess>("InsecureAdminAccess", XmlForm::kElem,
                                        "insecureAdminAccess", Omit::kEmpty, "insecureAdminAccess"),
    MakeField<&GC::Theme>("Theme", XmlForm::kElem, "theme", Omit::kNo, "theme", "default"),
    MakeField<&GC::Debugging>("Debugging", XmlForm::kAttr, "debugging", Omit::kNo, "debugging"),
    MakeField<&GC::InsecureSkipHostCheck>("InsecureSkipHostCheck", XmlForm::kElem,
                                          "insecureSkipHostcheck", Omit::kEmpty,
                                          "insecureSkipHostcheck"),
    MakeField<&GC::InsecureAllowFrameLoading>("InsecureAllowFrameLoading", XmlForm::kElem,
                                              "insecureAllowFrameLoading", Omit::kEmpty,
                                              "insecureAllowFrameLoading"),
};

}  // namespace

const schema::Record GUIConfiguration::kRecord{kTypeName, kGUIFields};

}  // namespace qm::config
