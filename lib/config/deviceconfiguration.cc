#include "lib/config/deviceconfiguration.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "lib/config/lists.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using DC = DeviceConfiguration;

namespace {

constexpr schema::Field kObservedFolderFields[] = {
    MakeField<&ObservedFolder::Time>("Time", XmlForm::kAttr, "time", Omit::kNo, "time"),
    MakeField<&ObservedFolder::ID>("ID", XmlForm::kAttr, "id", Omit::kNo, "id"),
    MakeField<&ObservedFolder::Label>("Label", XmlForm::kAttr, "label", Omit::kNo, "label"),
};

constexpr schema::Field kDeviceFields[] = {
    MakeField<&DC::DeviceID>("DeviceID", XmlForm::kAttr, "id", Omit::kNo, "deviceID"),
    MakeField<&DC::Name>("Name", XmlForm::kAttr, "name", Omit::kEmpty, "name"),
    MakeField<&DC::Addresses>("Addresses", XmlForm::kElem, "address", Omit::kEmpty, "addresses",
                              "dynamic"),
    MakeField<&DC::Compression>("Compression", XmlForm::kAttr, "compression", Omit::kNo,
                                "compression"),
    MakeField<&DC::CertName>("CertName", XmlForm::kAttr, "certName", Omit::kEmpty, "certName"),
    MakeField<&DC::Introducer>("Introducer", XmlForm::kAttr, "introducer", Omit::kNo, "introducer"),
    MakeField<&DC::SkipIntroductionRemovals>("SkipIntroductionRemovals", XmlForm::kAttr,
                                             "skipIntroductionRemovals", Omit::kNo,
                                             "skipIntroductionRemovals"),
    MakeField<&DC::IntroducedBy>("IntroducedBy", XmlForm::kAttr, "introducedBy", Omit::kNo,
                                 "introducedBy"),
    MakeField<&DC::Paused>("Paused", XmlForm::kElem, "paused", Omit::kNo, "paused"),
    MakeField<&DC::AllowedNetworks>("AllowedNetworks", XmlForm::kElem, "allowedNetwork",
                                    Omit::kEmpty, "allowedNetworks"),
    MakeField<&DC::AutoAcceptFolders>("AutoAcceptFolders", XmlForm::kElem, "autoAcceptFolders",
                                      Omit::kNo, "autoAcceptFolders"),
    MakeField<&DC::MaxSendKbps>("MaxSendKbps", XmlForm::kElem, "maxSendKbps", Omit::kNo,
                                "maxSendKbps"),
    MakeField<&DC::MaxRecvKbps>("MaxRecvKbps", XmlForm::kElem, "maxRecvKbps", Omit::kNo,
                                "maxRecvKbps"),
    MakeField<&DC::IgnoredFolders>("IgnoredFolders", XmlForm::kElem, "ignoredFolder", Omit::kNo,
                                   "ignoredFolders"),
    MakeField<&DC::PendingFolders>("PendingFolders", XmlForm::kElem, "pendingFolder", Omit::kNo,
                                   "pendingFolders"),
    MakeField<&DC::MaxRequestKiB>("MaxRequestKiB", XmlForm::kElem, "maxRequestKiB", Omit::kNo,
                                  "maxRequestKiB"),
};

}  // namespace

const schema::Record ObservedFolder::kRecord{kTypeName, kObservedFolderFields};
const schema::Record DeviceConfiguration::kRecord{kTypeName, kDeviceFields};

std::vector<ObservedFolder> deduplicateObservedFolders(const schema::List<ObservedFolder>& list) {
  std::vector<ObservedFolder> out;
  std::unordered_map<std::string_view, size_t> index;
  out.reserve(list.size());
  index.reserve(list.size());
  for (const ObservedFolder& f : list) {
    auto [it, added] = index.try_emplace(f.ID, out.size());
    if (added) {
      out.push_back(f);
    } else if (text::CompareInstants(out[it->second].Time, f.Time) < 0) {
      out[it->second] = f;
    }
  }
  return out;
}

schema::List<ObservedFolder> sortedObservedFolderSlice(std::vector<ObservedFolder> folders) {
  StableSort(folders, [](const ObservedFolder& a, const ObservedFolder& b) {
    return text::CompareInstants(a.Time, b.Time) < 0;
  });
  return schema::List<ObservedFolder>(std::move(folders));
}

void DeviceConfiguration::prepare(const std::vector<std::string_view>& shared_folders) {
  if (Addresses.empty() || (Addresses.size() == 1 && Addresses[0].empty())) {
    Addresses.assign({"dynamic"});
  }
  if (AllowedNetworks.empty()) AllowedNetworks.assign({});
  if (IgnoredFolders.empty() && PendingFolders.empty()) {
    // Nothing to filter: the common case, without building any tables.
    IgnoredFolders.assign({});
    PendingFolders.assign({});
    return;
  }

  std::vector<ObservedFolder> ignored = deduplicateObservedFolders(IgnoredFolders);
  std::vector<ObservedFolder> pending = deduplicateObservedFolders(PendingFolders);
  std::unordered_set<std::string_view> drop_ignored(shared_folders.begin(), shared_folders.end());
  std::unordered_set<std::string_view> drop_pending = drop_ignored;
  for (const ObservedFolder& f : ignored) drop_pending.insert(f.ID);
  // The pending entries are filtered against the ignored ones before those
  // lose the shared folders, as both removals are made from the full tables.
  std::erase_if(pending, [&](const ObservedFolder& f) { return drop_pending.contains(f.ID); });
  std::erase_if(ignored, [&](const ObservedFolder& f) { return drop_ignored.contains(f.ID); });
  IgnoredFolders = sortedObservedFolderSlice(std::move(ignored));
  PendingFolders = sortedObservedFolderSlice(std::move(pending));
}

bool DeviceConfiguration::IgnoredFolder(std::string_view folder_id) const {
  return std::any_of(IgnoredFolders.begin(), IgnoredFolders.end(),
                     [&](const ObservedFolder& f) { return f.ID == folder_id; });
}

}  // namespace qm::config
