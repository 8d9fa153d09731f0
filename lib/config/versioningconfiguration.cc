#include "lib/config/versioningconfiguration.h"

#include "lib/schema/xml_decode.h"
#include "lib/schema/xml_encode.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;

namespace {

constexpr schema::Field kVersioningFields[] = {
    MakeField<&VersioningConfiguration::Type>("Type", XmlForm::kAttr, "type", Omit::kNo, "type"),
    MakeField<&VersioningConfiguration::Params>("Params", XmlForm::kNone, "", Omit::kNo, "params"),
};

constexpr schema::Field kParamFields[] = {
    MakeField<&InternalParam::Key>("Key", XmlForm::kAttr, "key", Omit::kNo, ""),
    MakeField<&InternalParam::Val>("Val", XmlForm::kAttr, "val", Omit::kNo, ""),
};

constexpr schema::Field kInternalFields[] = {
    MakeField<&InternalVersioningConfiguration::Type>("Type", XmlForm::kAttr, "type", Omit::kEmpty,
                                                      ""),
    MakeField<&InternalVersioningConfiguration::Params>("Params", XmlForm::kElem, "param",
                                                        Omit::kNo, ""),
};

// The element is read whole into a fresh carrier; only a successful read
// replaces the record, and it replaces it completely (type and table), so a
// second versioning element wins over the first.
Error UnmarshalVersioning(schema::XmlDecoder& decoder, void* value) {
  InternalVersioningConfiguration carrier;
  if (Error err =
          decoder.DecodeElement(schema::kTypeOf<InternalVersioningConfiguration>, &carrier)) {
    return err;
  }
  auto* v = static_cast<VersioningConfiguration*>(value);
  v->Type = std::move(carrier.Type);
  v->Params.entries.clear();
  v->Params.present = true;
  for (InternalParam& p : carrier.Params) v->Params.entries[std::move(p.Key)] = std::move(p.Val);
  return {};
}

// Parameters are written in ascending order of their keys, so the printed
// document is the same on every run.
void MarshalVersioning(schema::XmlEncoder& encoder, std::string_view name, const void* value) {
  const auto* v = static_cast<const VersioningConfiguration*>(value);
  InternalVersioningConfiguration carrier;
  carrier.Type = v->Type;
  carrier.Params.items.reserve(v->Params.entries.size());
  for (const auto& [key, val] : v->Params.entries) carrier.Params.push_back({key, val});
  encoder.EncodeElement(schema::kTypeOf<InternalVersioningConfiguration>, &carrier, name);
}

}  // namespace

const schema::Record VersioningConfiguration::kRecord{kTypeName, kVersioningFields};
const schema::Record InternalParam::kRecord{kTypeName, kParamFields};
const schema::Record InternalVersioningConfiguration::kRecord{kTypeName, kInternalFields};
const schema::XmlHooks VersioningConfiguration::kXmlHooks{&UnmarshalVersioning, &MarshalVersioning};

}  // namespace qm::config
