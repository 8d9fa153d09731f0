// Loading a document as the daemon would: defaults, decoding, migrations and
// cleaning.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "lib/config/config.h"
#include "lib/config/debug.h"
#include "lib/config/lists.h"
#include "lib/config/migrations.h"
#include "lib/platform/os.h"
#include "lib/rand/random.h"
#include "lib/schema/defaults.h"
#include "lib/text/url.h"

namespace qm::config {

namespace {

constexpr int64_t kMinReconnectIntervalS = 5;
constexpr size_t kAPIKeyLength = 32;
constexpr std::string_view kRemovedSchemePrefixes[] = {"kcp"};

using protocol::DeviceID;

// Swap-removal: an entry that goes is replaced by the last one, which is then
// examined in its place. Linear, but it reorders; callers sort afterwards.
template <class T, class Goes>
std::vector<T> SwapRemove(std::vector<T> list, Goes goes) {
  size_t n = list.size();
  for (size_t i = 0; i < n;) {
    if (goes(list[i])) {
      if (i != n - 1) list[i] = std::move(list[n - 1]);
      --n;
    } else {
      ++i;
    }
  }
  list.resize(n);
  return list;
}

// Records are large: sorting their positions and moving each record once is
// much cheaper than letting the sort move records around.
template <class T>
void SortByDeviceID(std::vector<T>& list) {
  StableSort(list, [](const T& a, const T& b) { return a.DeviceID.Compare(b.DeviceID) < 0; });
}

Result<Configuration> Load(std::string_view input, const DeviceID& my_id, bool json) {
  Configuration cfg;
  schema::SetDefaults(cfg);
  schema::SetDefaults(cfg.Options);
  schema::SetDefaults(cfg.GUI);
  Error err = json ? DecodeJSON(input, cfg) : DecodeXML(input, cfg);
  if (err) return {Configuration(), err};
  cfg.OriginalVersion = cfg.Version;
  if (Error perr = cfg.prepare(my_id)) return {Configuration(), perr};
  return {std::move(cfg), {}};
}

}  // namespace

std::vector<DeviceConfiguration> ensureNoDuplicateOrEmptyIDDevices(
    std::vector<DeviceConfiguration> devices) {
  std::unordered_set<DeviceID> seen;
  seen.reserve(devices.size());
  return SwapRemove(std::move(devices), [&](const DeviceConfiguration& d) {
    if (seen.contains(d.DeviceID) || d.DeviceID == protocol::ZeroDeviceID) return true;
    seen.insert(d.DeviceID);
    return false;
  });
}

std::vector<FolderDeviceConfiguration> ensureExistingDevices(
    std::vector<FolderDeviceConfiguration> devices, const std::unordered_set<DeviceID>& existing) {
  return SwapRemove(std::move(devices), [&](const FolderDeviceConfiguration& d) {
    return !existing.contains(d.DeviceID);
  });
}

std::vector<FolderDeviceConfiguration> ensureNoDuplicateFolderDevices(
    std::vector<FolderDeviceConfiguration> devices) {
  std::unordered_set<DeviceID> seen;
  seen.reserve(devices.size());
  return SwapRemove(std::move(devices), [&](const FolderDeviceConfiguration& d) {
    return !seen.insert(d.DeviceID).second;
  });
}

std::vector<FolderDeviceConfiguration> ensureDevicePresent(
    std::vector<FolderDeviceConfiguration> devices, const DeviceID& id) {
  for (const FolderDeviceConfiguration& d : devices) {
    if (d.DeviceID == id) return devices;
  }
  devices.push_back({id, protocol::ZeroDeviceID});
  return devices;
}

std::vector<std::string> filterURLSchemePrefix(std::vector<std::string> addresses,
                                               std::string_view prefix) {
  // Removal keeps the order of the remaining addresses.
  std::erase_if(addresses, [&](const std::string& address) {
    Result<text::URL> url = text::ParseURL(address);
    return !url.error && url.value.scheme.starts_with(prefix);
  });
  return addresses;
}

std::unordered_map<DeviceID, DeviceConfiguration> Configuration::DeviceMap() const {
  std::unordered_map<DeviceID, DeviceConfiguration> m;
  m.reserve(Devices.size());
  for (const DeviceConfiguration& d : Devices) m.emplace(d.DeviceID, d);
  return m;
}

Error Configuration::prepare(const DeviceID& my_id) {
  MyID = my_id;
  bool present = std::any_of(Devices.begin(), Devices.end(),
                             [&](const DeviceConfiguration& d) { return d.DeviceID == my_id; });
  if (!present) {
    DeviceConfiguration local;
    local.DeviceID = my_id;
    Result<std::string> host = platform::Hostname();
    if (!host.error) local.Name = std::move(host.value);
    Devices.push_back(std::move(local));
  }
  if (Error err = clean()) return err;
  for (FolderConfiguration& f : Folders) {
    f.Devices.assign(ensureDevicePresent(std::move(f.Devices.items), my_id));
  }
  return {};
}

Error Configuration::clean() {
  (void)schema::FillNilSlices(Options);

  Devices.assign(ensureNoDuplicateOrEmptyIDDevices(std::move(Devices.items)));
  SortByDeviceID(Devices.items);

  std::unordered_set<std::string_view> seen_folders;
  seen_folders.reserve(Folders.size());
  for (FolderConfiguration& f : Folders) {
    f.prepare();
    if (f.ID.empty()) return Error("folder has empty ID");
    if (f.Path.empty())
      return Error(text::Format("folder %q: %v", {f.ID, "folder has empty path"}));
    if (!seen_folders.insert(f.ID).second) {
      return Error(text::Format("folder %q: %v", {f.ID, "folder has duplicate ID"}));
    }
  }

  Options.ListenAddresses.assign(UniqueTrimmedStrings(Options.ListenAddresses.items));
  Options.GlobalAnnServers.assign(UniqueTrimmedStrings(Options.GlobalAnnServers.items));

  if (Version >= 1 && Version <= 9) {
    Log().Warnf(
        "Configuration version %d is deprecated. Attempting best effort conversion, but please "
        "verify manually.",
        {Version});
  }
  migrations().apply(*this);

  std::unordered_set<DeviceID> existing;
  existing.reserve(Devices.size());
  for (const DeviceConfiguration& d : Devices) existing.insert(d.DeviceID);

  StableSort(Folders.items, [](const FolderConfiguration& a, const FolderConfiguration& b) {
    return a.ID < b.ID;
  });

  // The IDs of the folders shared with each device, in folder order.
  std::unordered_map<DeviceID, std::vector<std::string_view>> shared;
  shared.reserve(Devices.size());
  for (FolderConfiguration& f : Folders) {
    std::vector<FolderDeviceConfiguration> devs =
        ensureExistingDevices(std::move(f.Devices.items), existing);
    devs = ensureNoDuplicateFolderDevices(std::move(devs));
    f.Versioning.Params.present = true;
    SortByDeviceID(devs);
    for (const FolderDeviceConfiguration& d : devs) shared[d.DeviceID].push_back(f.ID);
    f.Devices.items = std::move(devs);
  }

  static const std::vector<std::string_view> kNoFolders;
  for (DeviceConfiguration& d : Devices) {
    auto it = shared.find(d.DeviceID);
    d.prepare(it == shared.end() ? kNoFolders : it->second);
  }

  if (Options.ReconnectIntervalS < kMinReconnectIntervalS) {
    Options.ReconnectIntervalS = kMinReconnectIntervalS;
  }
  if (GUI.APIKey.empty()) GUI.APIKey = rand::String(kAPIKeyLength);

  std::unordered_set<DeviceID> ignored;
  std::vector<ObservedDevice> kept_ignored;
  for (ObservedDevice& d : IgnoredDevices) {
    if (existing.contains(d.ID)) continue;
    ignored.insert(d.ID);
    kept_ignored.push_back(std::move(d));
  }
  IgnoredDevices.assign(std::move(kept_ignored));

  // Oldest first, and the oldest entry of each device survives. A set stands
  // in for the search of the kept entries, with the same result.
  StableSort(PendingDevices.items, [](const ObservedDevice& a, const ObservedDevice& b) {
    return text::CompareInstants(a.Time, b.Time) < 0;
  });
  std::unordered_set<DeviceID> kept_ids;
  std::vector<ObservedDevice> kept_pending;
  for (ObservedDevice& d : PendingDevices) {
    if (existing.contains(d.ID) || ignored.contains(d.ID)) continue;
    if (!kept_ids.insert(d.ID).second) continue;
    kept_pending.push_back(std::move(d));
  }
  PendingDevices.assign(std::move(kept_pending));

  for (std::string_view prefix : kRemovedSchemePrefixes) {
    Options.ListenAddresses.assign(
        filterURLSchemePrefix(std::move(Options.ListenAddresses.items), prefix));
    for (DeviceConfiguration& d : Devices) {
      d.Addresses.assign(filterURLSchemePrefix(std::move(d.Addresses.items), prefix));
    }
  }

  Folders.present = true;
  IgnoredDevices.present = true;
  PendingDevices.present = true;
  Options.AlwaysLocalNets.present = true;
  Options.UnackedNotificationIDs.present = true;
  return {};
}

Result<Configuration> ReadXML(std::string_view input, const DeviceID& my_id) {
  return Load(input, my_id, false);
}

Result<Configuration> ReadJSON(std::string_view input, const DeviceID& my_id) {
  return Load(input, my_id, true);
}

}  // namespace qm::config
