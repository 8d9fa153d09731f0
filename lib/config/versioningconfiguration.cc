#include "lib/config/versioningconfiguration.h"

#include "lib/schema/xml_decode.h"
#include "lib/schema/xml_encode.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using schema::JsonOnly;
using schema::kNoJson;
using IVC = InternalVersioningConfiguration;

namespace {

constexpr schema::Field kVersioningFields[] = {
    Attr<&VersioningConfiguration::Type>("type"),
    JsonOnly<&VersioningConfiguration::Params>("params"),
};

// The carriers exist only for the XML form.
constexpr schema::Field kParamFields[] = {
    Attr<&InternalParam::Key>("key", {.json = kNoJson}),
    Attr<&InternalParam::Val>("val", {.json = kNoJson}),
};

constexpr schema::Field kInternalFields[] = {
    Attr<&IVC::Type>("type", {.json = kNoJson, .omit_empty = true}),
    Elem<&IVC::Params>("param", {.json = kNoJson}),
};

// The element is read whole into a fresh carrier; only a successful read
// replaces the record, and it replaces it completely (type and table), so a
// second versioning element wins over the first.
Error unmarshalVersioning(schema::XmlDecoder& decoder, void* value) {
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
void marshalVersioning(schema::XmlEncoder& encoder, std::string_view name, const void* value) {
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
const schema::XmlHooks VersioningConfiguration::kXmlHooks{&unmarshalVersioning, &marshalVersioning,
                                                          schema::kTypeOf<IVC>};

}  // namespace qm::config
