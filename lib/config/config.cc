#include "lib/config/config.h"

#include "lib/schema/json_decode.h"
#include "lib/schema/xml_decode.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using C = Configuration;

namespace {

constexpr schema::Field kObservedDeviceFields[] = {
    MakeField<&ObservedDevice::Time>("Time", XmlForm::kAttr, "time", Omit::kNo, "time"),
    MakeField<&ObservedDevice::ID>("ID", XmlForm::kAttr, "id", Omit::kNo, "deviceID"),
    MakeField<&ObservedDevice::Name>("Name", XmlForm::kAttr, "name", Omit::kNo, "name"),
    MakeField<&ObservedDevice::Address>("Address", XmlForm::kAttr, "address", Omit::kNo, "address"),
};

constexpr schema::Field kConfigurationFields[] = {
    MakeField<&C::Version>("Version", XmlForm::kAttr, "version", Omit::kNo, "version"),
    MakeField<&C::Folders>("Folders", XmlForm::kElem, "folder", Omit::kNo, "folders"),
    MakeField<&C::Devices>("Devices", XmlForm::kElem, "device", Omit::kNo, "devices"),
    MakeField<&C::GUI>("GUI", XmlForm::kElem, "gui", Omit::kNo, "gui"),
    MakeField<&C::LDAP>("LDAP", XmlForm::kElem, "ldap", Omit::kNo, "ldap"),
    MakeField<&C::Options>("Options", XmlForm::kElem, "options", Omit::kNo, "options"),
    MakeField<&C::IgnoredDevices>("IgnoredDevices", XmlForm::kElem, "remoteIgnoredDevice",
                                  Omit::kNo, "remoteIgnoredDevices"),
    MakeField<&C::PendingDevices>("PendingDevices", XmlForm::kElem, "pendingDevice", Omit::kNo,
                                  "pendingDevices"),
    MakeField<&C::XMLName>("XMLName", XmlForm::kRoot, "configuration", Omit::kNo, ""),
};

}  // namespace

const schema::Record ObservedDevice::kRecord{kTypeName, kObservedDeviceFields};
const schema::Record Configuration::kRecord{kTypeName, kConfigurationFields};

Error DecodeXML(std::string_view input, Configuration& cfg) {
  schema::XmlDecoder decoder(input);
  return decoder.DecodeDocument(schema::kTypeOf<Configuration>, &cfg);
}

Error DecodeJSON(std::string_view input, Configuration& cfg) {
  return schema::DecodeJson(input, schema::kTypeOf<Configuration>, &cfg);
}

Error WriteXML(const Configuration& cfg, schema::Writer& writer) {
  return schema::WriteXmlDocument(writer, schema::kTypeOf<Configuration>, &cfg);
}

}  // namespace qm::config
