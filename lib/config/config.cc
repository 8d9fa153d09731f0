#include "lib/config/config.h"

#include <algorithm>
#include <cstring>

#include "lib/schema/json_decode.h"
#include "lib/schema/xml_ahead.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using schema::Root;
using C = Configuration;
using OD = ObservedDevice;

namespace {

constexpr schema::Field kObservedDeviceFields[] = {
    Attr<&OD::Time>("time"),
    Attr<&OD::ID>("id", {.json = "deviceID"}),
    Attr<&OD::Name>("name"),
    Attr<&OD::Address>("address"),
};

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

Error DecodeXML(std::string_view input, Configuration& cfg, schema::EntryBudget* left) {
  return schema::DecodeXmlDocument(input, schema::kTypeOf<Configuration>, &cfg, left);
}

Error DecodeXML(XmlStream input, Configuration& cfg, schema::EntryBudget* left) {
  return schema::DecodeXmlDocument(input.source, input.size, schema::kTypeOf<Configuration>, &cfg,
                                   left);
}

Error DecodeJSON(std::string_view input, Configuration& cfg, schema::EntryBudget* left) {
  return schema::DecodeJson(input, schema::kTypeOf<Configuration>, &cfg,
                            schema::EntryBudget(input.size()), false, nullptr, left);
}

Error DecodeJSON(JsonReadOnce input, Configuration& cfg, schema::EntryBudget* left) {
  return schema::DecodeJson(input.text, schema::kTypeOf<Configuration>, &cfg,
                            schema::EntryBudget(input.text.size()), true, input.refill, left);
}

namespace {

// The head of a document as a source of its own, which notes whether the
// decoder asked for more than the head.
class HeadSource final : public text::xml::Source {
 public:
  explicit HeadSource(std::string_view head) : head_(head) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (head_.empty()) {
      asked_past_ = true;
      return {0, {}};
    }
    n = std::min(n, head_.size());
    std::memcpy(buf, head_.data(), n);
    head_.remove_prefix(n);
    return {n, {}};
  }
  bool asked_past() const { return asked_past_; }

 private:
  std::string_view head_;
  bool asked_past_ = false;
};

}  // namespace

Error XMLHeadError(std::string_view head) {
  // The decoder reads from the start and never looks back: an error it
  // finds before it comes to the end of the head is the document's error
  // too. One found after may be only the end of the head, and a refusal of
  // the head's budget says nothing of the larger one that the whole
  // document has.
  HeadSource source(head);
  Configuration cfg;
  Error err = DecodeXML(XmlStream{source, head.size()}, cfg);
  if (!err || source.asked_past() || err.message().starts_with("document too large")) return {};
  return err;
}

Error WriteXML(const Configuration& cfg, schema::Writer& writer) {
  return schema::WriteXmlDocument(writer, schema::kTypeOf<Configuration>, &cfg);
}

}  // namespace qm::config
