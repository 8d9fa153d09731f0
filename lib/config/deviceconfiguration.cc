/*
 * Describes devices and their observed folders to the schema layer through field tables, and
 * normalizes a freshly decoded device. The prepare step fills in absent lists, then reduces the
 * ignored and pending folders to one entry per ID, filters them against the shared folders and
 * each other, and stores them back sorted by time.
 */
#include "lib/config/deviceconfiguration.h"

#include <unordered_map>
#include <unordered_set>

#include "lib/config/lists.h"
#include "lib/util/hash.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using DC = DeviceConfiguration;
using OF = ObservedFolder;

namespace {

// No two rows of a table may share both form (attribute or element) and XML name, because the XML
// reader finds a field by that pair.
constexpr schema::Field kObservedFolderFields[] = {
    Attr<&OF::Time>("time"),
    Attr<&OF::ID>("id"),
    Attr<&OF::Label>("label"),
};

// No row has a default text: a device read from the document starts from
// zero values, and the fallback address "dynamic" is given by prepare()
// below.
constexpr schema::Field kDeviceFields[] = {
    Attr<&DC::DeviceID>("id", {.json = "deviceID"}),
    Attr<&DC::Name>("name", {.omit_empty = true}),
    Elem<&DC::Addresses>("address", {.json = "addresses", .omit_empty = true}),
    Attr<&DC::Compression>("compression"),
    Attr<&DC::CertName>("certName", {.omit_empty = true}),
    Attr<&DC::Introducer>("introducer"),
    Attr<&DC::SkipIntroductionRemovals>("skipIntroductionRemovals"),
    Attr<&DC::IntroducedBy>("introducedBy"),
    Elem<&DC::Paused>("paused"),
    Elem<&DC::AllowedNetworks>("allowedNetwork", {.json = "allowedNetworks", .omit_empty = true}),
    Elem<&DC::AutoAcceptFolders>("autoAcceptFolders"),
    Elem<&DC::MaxSendKbps>("maxSendKbps"),
    Elem<&DC::MaxRecvKbps>("maxRecvKbps"),
    Elem<&DC::IgnoredFolders>("ignoredFolder", {.json = "ignoredFolders"}),
    Elem<&DC::PendingFolders>("pendingFolder", {.json = "pendingFolders"}),
    Elem<&DC::MaxRequestKiB>("maxRequestKiB"),
};

}  // namespace

const schema::Record ObservedFolder::kRecord{kTypeName, kObservedFolderFields};
const schema::Record DeviceConfiguration::kRecord{kTypeName, kDeviceFields};

std::vector<ObservedFolder> deduplicateObservedFolders(const schema::List<ObservedFolder>& list) {
  std::vector<ObservedFolder> out;
  // The keys view the IDs in the caller's list, not those in out, so replacing an entry of out
  // leaves them valid. The values are positions in out, which only grows.
  std::unordered_map<std::string_view, size_t, TextHash> index;
  out.reserve(list.size());
  index.reserve(list.size());
  for (const ObservedFolder& f : list) {
    auto [it, added] = index.try_emplace(f.ID, out.size());
    if (added) {
      out.push_back(f);
    } else if (text::CompareInstants(out[it->second].Time, f.Time) < 0) {
      // Overwriting in place keeps the position of the first occurrence: a at 10:00, b at 11:00, a
      // at 12:00 gives a at 12:00, then b.
      out[it->second] = f;
    }
  }
  return out;
}

schema::List<ObservedFolder> sortedObservedFolderSlice(std::vector<ObservedFolder> folders) {
  stableSort(folders, [](const ObservedFolder& a, const ObservedFolder& b) {
    return text::CompareInstants(a.Time, b.Time) < 0;
  });
  return schema::List<ObservedFolder>(std::move(folders));
}

void DeviceConfiguration::prepare(const std::vector<std::string_view>& shared_folders) {
  // A single blank address counts as none, but a blank among several is kept.
  if (Addresses.empty() || (Addresses.size() == 1 && Addresses[0].empty())) {
    Addresses.assign({"dynamic"});
  }
  // Assigning an empty list marks it as present, which an absent list is not.
  if (AllowedNetworks.empty()) AllowedNetworks.assign({});
  if (IgnoredFolders.empty() && PendingFolders.empty()) {
    // Nothing to filter: the common case, without building any tables.
    IgnoredFolders.assign({});
    PendingFolders.assign({});
    return;
  }

  std::vector<ObservedFolder> ignored = deduplicateObservedFolders(IgnoredFolders);
  std::vector<ObservedFolder> pending = deduplicateObservedFolders(PendingFolders);
  std::unordered_set<std::string_view, TextHash> drop_ignored(shared_folders.begin(),
                                                              shared_folders.end());
  // With a shared, a and b ignored, and b and c pending, b stays ignored and c stays pending.
  std::unordered_set<std::string_view, TextHash> drop_pending = drop_ignored;
  for (const ObservedFolder& f : ignored) drop_pending.insert(f.ID);
  // The pending entries are filtered against the ignored ones before those
  // lose the shared folders, as both removals are made from the full tables.
  std::erase_if(pending, [&](const ObservedFolder& f) { return drop_pending.contains(f.ID); });
  // This must follow the last lookup in drop_pending, whose views point into the strings of
  // ignored that erasing moves or destroys.
  std::erase_if(ignored, [&](const ObservedFolder& f) { return drop_ignored.contains(f.ID); });
  IgnoredFolders = sortedObservedFolderSlice(std::move(ignored));
  PendingFolders = sortedObservedFolderSlice(std::move(pending));
}

}  // namespace qm::config
