/*
 * Ties struct members to their document names in constant tables, so that one description serves
 * XML and JSON decoding as well as XML printing, which the functions at the end hand to the schema
 * code.
 */
#include "lib/config/config.h"

#include "lib/schema/json_decode.h"
#include "lib/schema/xml_ahead.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using schema::Root;
using C = Configuration;
using OD = ObservedDevice;

namespace {

// The device's ID goes by id in XML but by deviceID in JSON.
constexpr schema::Field kObservedDeviceFields[] = {
    Attr<&OD::Time>("time"),
    Attr<&OD::ID>("id", {.json = "deviceID"}),
    Attr<&OD::Name>("name"),
    Attr<&OD::Address>("address"),
};

// MyID and OriginalVersion have no entry here, which keeps them out of reading and printing. Each
// list has a singular XML name and a plural JSON one, such as folder and folders.
constexpr schema::Field kConfigurationFields[] = {
    Attr<&C::Version>("version"),
    Elem<&C::Folders>("folder", {.json = "folders"}),
    Elem<&C::Devices>("device", {.json = "devices"}),
    Elem<&C::GUI>("gui"),
    Elem<&C::LDAP>("ldap"),
    Elem<&C::Options>("options"),
    Elem<&C::IgnoredDevices>("remoteIgnoredDevice", {.json = "remoteIgnoredDevices"}),
    Elem<&C::PendingDevices>("pendingDevice", {.json = "pendingDevices"}),
    Root<&C::XMLName>("configuration"),
};

}  // namespace

const schema::Record ObservedDevice::kRecord{kTypeName, kObservedDeviceFields};
const schema::Record Configuration::kRecord{kTypeName, kConfigurationFields};

Error DecodeXML(std::string_view input, Configuration& cfg, schema::EntryBudget* left,
                schema::ReadNotes* notes) {
  return schema::DecodeXmlDocument(input, schema::kTypeOf<Configuration>, &cfg, left, notes);
}

Error DecodeJSON(std::string_view input, Configuration& cfg, schema::EntryBudget* left,
                 schema::ReadNotes* notes) {
  // The memory bound starts from the text's size in bytes, so a longer document may hold more.
  return schema::DecodeJson(input, schema::kTypeOf<Configuration>, &cfg,
                            schema::EntryBudget(input.size()), false, left, notes);
}

Error WriteXML(const Configuration& cfg, schema::Writer& writer) {
  return schema::WriteXmlDocument(writer, schema::kTypeOf<Configuration>, &cfg);
}

}  // namespace qm::config
