// Loading a document as the daemon would: defaults, decoding, migrations and
// cleaning.

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include "lib/config/config.h"
#include "lib/config/facility.h"
#include "lib/config/lists.h"
#include "lib/config/migrations.h"
#include "lib/fs/types.h"
#include "lib/platform/os.h"
#include "lib/platform/parts.h"
#include "lib/rand/random.h"
#include "lib/schema/defaults.h"
#include "lib/text/ascii.h"
#include "lib/text/url.h"
#include "lib/util/flat_set.h"
#include "lib/util/hash.h"

namespace qm::config {

namespace {

constexpr int64_t kMinReconnectIntervalS = 5;
constexpr size_t kAPIKeyLength = 32;
constexpr std::string_view kRemovedSchemePrefixes[] = {"kcp"};

using protocol::DeviceID;

// Swap-removal: an entry that goes is replaced by the last one, which is then
// examined in its place. Linear, but it reorders; callers sort afterwards.
template <class T, class Goes>
std::vector<T> swapRemove(std::vector<T> list, Goes goes) {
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

// Records are large: sorting their keys and moving each record once is much
// cheaper than letting the sort move records around. (The bytes compare as
// DeviceID::Compare does: unsigned, the first difference deciding.)
template <class T>
void sortByDeviceID(std::vector<T>& list) {
  if (list.size() <= 8) {
    stableSort(list, [](const T& a, const T& b) { return a.DeviceID.Compare(b.DeviceID) < 0; });
    return;
  }
  stableSortByKey(list, [](const T& d) { return d.DeviceID.bytes; });
}

// decode: Error(Configuration&, schema::EntryBudget* left), one of the
// DecodeXML and DecodeJSON forms.
template <class Decode>
Result<Configuration> load(const DeviceID& my_id, Decode decode) {
  Configuration cfg = LoadStart();
  schema::EntryBudget left = schema::EntryBudget::Exactly(0);
  Error err = decode(cfg, &left);
  if (err) return {Configuration(), err};
  if (Error perr = LoadFinish(cfg, my_id, left)) return {Configuration(), perr};
  return {std::move(cfg), {}};
}

}  // namespace

Configuration LoadStart() {
  Configuration cfg;
  schema::SetDefaults(cfg);
  schema::SetDefaults(cfg.Options);
  schema::SetDefaults(cfg.GUI);
  return cfg;
}

Error LoadFinish(Configuration& cfg, const DeviceID& my_id, schema::EntryBudget& left) {
  // What reading left of the memory bound pays for what loading keeps
  // beside the entries (fake folder trees).
  cfg.OriginalVersion = cfg.Version;
  return cfg.prepare(my_id, &left);
}

std::vector<DeviceConfiguration> ensureNoDuplicateOrEmptyIDDevices(
    std::vector<DeviceConfiguration> devices) {
  FlatSet<DeviceID> seen(devices.size());
  return swapRemove(std::move(devices), [&](const DeviceConfiguration& d) {
    if (seen.contains(d.DeviceID) || d.DeviceID == protocol::ZeroDeviceID) return true;
    seen.insert(d.DeviceID);
    return false;
  });
}

std::vector<FolderDeviceConfiguration> ensureExistingDevices(
    std::vector<FolderDeviceConfiguration> devices, const FlatSet<DeviceID>& existing) {
  return swapRemove(std::move(devices), [&](const FolderDeviceConfiguration& d) {
    return !existing.contains(d.DeviceID);
  });
}

std::vector<FolderDeviceConfiguration> ensureNoDuplicateFolderDevices(
    std::vector<FolderDeviceConfiguration> devices) {
  // A folder is mostly shared with a few devices: for those, a search of the
  // identifiers seen so far, held on the stack, gives the same answers as the
  // set without its allocations.
  constexpr size_t kFew = 8;
  if (devices.size() <= kFew) {
    std::array<DeviceID, kFew> few;
    size_t n = 0;
    return swapRemove(std::move(devices), [&](const FolderDeviceConfiguration& d) {
      if (std::find(few.begin(), few.begin() + n, d.DeviceID) != few.begin() + n) return true;
      few[n++] = d.DeviceID;
      return false;
    });
  }
  FlatSet<DeviceID> seen(devices.size());
  return swapRemove(std::move(devices),
                    [&](const FolderDeviceConfiguration& d) { return !seen.insert(d.DeviceID); });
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
    // The scheme is the address's first bytes in lower case, so an address
    // whose first bytes differ from the prefix (ignoring case) cannot have
    // it and needs no parse.
    if (!text::EqualFoldAscii(address.substr(0, prefix.size()), prefix)) return false;
    Result<text::URL> url = text::ParseURL(address);
    return !url.error && url.value.scheme.starts_with(prefix);
  });
  return addresses;
}

Error Configuration::prepare(const DeviceID& my_id, schema::EntryBudget* budget) {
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
  if (Error err = clean(budget)) return err;
  // Every folder is shared with the local device, after everything else.
  forEachInParts(Folders.items, [&](FolderConfiguration& f) {
    f.Devices.assign(ensureDevicePresent(std::move(f.Devices.items), my_id));
  });
  return {};
}

namespace {

// The steps of cleaning a loaded document, in the order the daemon takes
// them.

void fillAbsentLists(Configuration& cfg) {
  (void)schema::FillNilSlices(cfg.Options);
}

void cleanDevices(Configuration& cfg) {
  cfg.Devices.assign(ensureNoDuplicateOrEmptyIDDevices(std::move(cfg.Devices.items)));
  sortByDeviceID(cfg.Devices.items);
}

// Only folders without an ID or path, or with an ID seen before, are errors.
Error checkFolder(const FolderConfiguration& f, FlatSet<std::string_view, TextHash>& seen) {
  if (f.ID.empty()) return Error("folder has empty ID");
  if (f.Path.empty()) return Error(text::Format("folder %q: %v", {f.ID, "folder has empty path"}));
  if (!seen.insert(f.ID)) {
    return Error(text::Format("folder %q: %v", {f.ID, "folder has duplicate ID"}));
  }
  return {};
}

// The folders in order, each prepared first where prepare is given: the
// first folder error ends it, as it ends the daemon's load.
Error checkFolders(Configuration& cfg, const std::function<Error(FolderConfiguration&)>* prepare) {
  FlatSet<std::string_view, TextHash> seen(cfg.Folders.size());
  for (FolderConfiguration& f : cfg.Folders) {
    if (prepare != nullptr) {
      if (Error err = (*prepare)(f)) return err;
    }
    if (Error err = checkFolder(f, seen)) return err;
  }
  return {};
}

// Making a basic file system logs nothing and reads nothing another folder
// changes (an unknown type logs, a fake one draws on a shared budget of
// files), so basic ones may be made in any order.
bool onlyBasicFilesystems(const Configuration& cfg) {
  return std::all_of(cfg.Folders.begin(), cfg.Folders.end(), [](const FolderConfiguration& f) {
    return f.FilesystemType == fs::FilesystemType::kBasic;
  });
}

void trimAddressLists(OptionsConfiguration& o) {
  o.ListenAddresses.assign(uniqueTrimmedStrings(o.ListenAddresses.items));
  o.GlobalAnnServers.assign(uniqueTrimmedStrings(o.GlobalAnnServers.items));
}

void migrate(Configuration& cfg) {
  if (cfg.Version >= 1 && cfg.Version <= 9) {
    Log().Warnf(
        "Configuration version %d is deprecated. Attempting best effort conversion, but please "
        "verify manually.",
        {cfg.Version});
  }
  migrations().apply(cfg);
}

// Folders in ID order, each shared only with known devices, once each, in
// device order; then every device learns the folders shared with it.
void shareFolders(Configuration& cfg, const FlatSet<DeviceID>& existing) {
  stableSortByKey(cfg.Folders.items,
                  [](const FolderConfiguration& f) { return std::string_view(f.ID); });
  // The IDs of the folders shared with each device, in folder order. Only a
  // device that remembers ignored or pending folders looks at its list, so
  // only those get one: mostly none, and the table stays empty.
  std::unordered_map<DeviceID, std::vector<std::string_view>> shared;
  for (const DeviceConfiguration& d : cfg.Devices) {
    if (!d.IgnoredFolders.empty() || !d.PendingFolders.empty()) shared.try_emplace(d.DeviceID);
  }
  auto clean_devices = [&](FolderConfiguration& f) {
    std::vector<FolderDeviceConfiguration> devs =
        ensureExistingDevices(std::move(f.Devices.items), existing);
    devs = ensureNoDuplicateFolderDevices(std::move(devs));
    sortByDeviceID(devs);
    f.Devices.items = std::move(devs);
  };
  if (shared.empty()) {
    // Each folder on its own: on a large document, in parts on threads of
    // their own.
    forEachInParts(cfg.Folders.items, clean_devices);
  } else {
    for (FolderConfiguration& f : cfg.Folders) {
      clean_devices(f);
      for (const FolderDeviceConfiguration& d : f.Devices) {
        if (auto it = shared.find(d.DeviceID); it != shared.end()) it->second.push_back(f.ID);
      }
    }
  }
  static const std::vector<std::string_view> kNoFolders;
  for (DeviceConfiguration& d : cfg.Devices) {
    auto it = shared.find(d.DeviceID);
    d.prepare(it == shared.end() ? kNoFolders : it->second);
  }
}

void resetBadValues(OptionsConfiguration& o) {
  if (o.ReconnectIntervalS < kMinReconnectIntervalS) o.ReconnectIntervalS = kMinReconnectIntervalS;
}

void ensureAPIKey(GUIConfiguration& gui) {
  if (gui.APIKey.empty()) gui.APIKey = rand::String(kAPIKeyLength);
}

// Ignored devices that are known devices go; pending devices that are known
// or ignored go, and of the rest the oldest entry of each device stays.
void cleanObservedDevices(Configuration& cfg, const FlatSet<DeviceID>& existing) {
  FlatSet<DeviceID> ignored;
  std::vector<ObservedDevice> kept_ignored;
  for (ObservedDevice& d : cfg.IgnoredDevices) {
    if (existing.contains(d.ID)) continue;
    ignored.insert(d.ID);
    kept_ignored.push_back(std::move(d));
  }
  cfg.IgnoredDevices.assign(std::move(kept_ignored));

  // Oldest first; a set stands in for the search of the kept entries, with
  // the same result.
  stableSort(cfg.PendingDevices.items, [](const ObservedDevice& a, const ObservedDevice& b) {
    return text::CompareInstants(a.Time, b.Time) < 0;
  });
  FlatSet<DeviceID> kept_ids;
  std::vector<ObservedDevice> kept_pending;
  for (ObservedDevice& d : cfg.PendingDevices) {
    if (existing.contains(d.ID) || ignored.contains(d.ID)) continue;
    if (!kept_ids.insert(d.ID)) continue;
    kept_pending.push_back(std::move(d));
  }
  cfg.PendingDevices.assign(std::move(kept_pending));
}

void removeRetiredSchemes(Configuration& cfg) {
  for (std::string_view prefix : kRemovedSchemePrefixes) {
    cfg.Options.ListenAddresses.assign(
        filterURLSchemePrefix(std::move(cfg.Options.ListenAddresses.items), prefix));
    // Each device on its own (the filter logs nothing): on a large document,
    // in parts.
    forEachInParts(cfg.Devices.items, [&](DeviceConfiguration& d) {
      d.Addresses.assign(filterURLSchemePrefix(std::move(d.Addresses.items), prefix));
    });
  }
}

// Devices and folders are apart until the folders are shared, so this step
// cleans the devices and prepares and checks the folders (every folder gets
// its file system here, before the migrations: the revision-23 step repairs
// folder markers on disk through them), split over the threads on a large
// document. Fake trees are paid from budget, where there is one.
Error cleanDevicesAndFolders(Configuration& cfg, schema::EntryBudget* budget) {
  const bool large = cfg.Devices.size() + cfg.Folders.size() >= platform::kCleanEntriesMinimum &&
                     platform::HasSecondProcessor();
  if (!large || !onlyBasicFilesystems(cfg)) {
    // Each folder's file system before its check, in order: a file system
    // may log or draw on the budget, and none past an error is made. Only
    // the folders' file systems log, so the log reads as if the devices
    // came first.
    const fs::MemoryCharge charge = [budget](size_t bytes) { return budget->Take(bytes); };
    const std::function<Error(FolderConfiguration&)> prepare = [&](FolderConfiguration& f) {
      return f.prepare(budget != nullptr ? &charge : nullptr);
    };
    Error folders_err;
    auto devices = [&] { cleanDevices(cfg); };
    auto folders = [&] { folders_err = checkFolders(cfg, &prepare); };
    platform::SideBySide(large, devices, folders);
    return folders_err;
  }
  // Handed out in pieces: the devices, the check of the folders in order
  // (which reads only IDs and paths, and finds the error the daemon would:
  // a document with an error is not loaded, so the basic file systems made
  // past it go unseen), then the folders' file systems, a run at a time.
  // Each thread takes the next piece once it is done with one, so the
  // threads end together whether the devices or the folders weigh more.
  constexpr size_t kRun = platform::kCleanRun;
  const size_t runs = (cfg.Folders.size() + kRun - 1) / kRun;
  Error folders_err;
  auto piece = [&](size_t k) {
    if (k == 0) {
      cleanDevices(cfg);
    } else if (k == 1) {
      folders_err = checkFolders(cfg, nullptr);
    } else {
      const size_t first = (k - 2) * kRun;
      const size_t end = std::min(first + kRun, cfg.Folders.size());
      for (size_t i = first; i < end; ++i) (void)cfg.Folders.items[i].prepare();  // basic: no error
    }
  };
  platform::InParts(runs + 2, piece);
  return folders_err;
}

FlatSet<DeviceID> knownDevices(const Configuration& cfg) {
  FlatSet<DeviceID> known(cfg.Devices.size());
  for (const DeviceConfiguration& d : cfg.Devices) known.insert(d.DeviceID);
  return known;
}

}  // namespace

Error Configuration::clean(schema::EntryBudget* budget) {
  fillAbsentLists(*this);
  if (Error err = cleanDevicesAndFolders(*this, budget)) return err;
  trimAddressLists(Options);
  migrate(*this);
  const FlatSet<DeviceID> existing = knownDevices(*this);
  shareFolders(*this, existing);
  resetBadValues(Options);
  ensureAPIKey(GUI);
  cleanObservedDevices(*this, existing);
  removeRetiredSchemes(*this);
  return {};
}

Result<Configuration> ReadXML(std::string_view input, const DeviceID& my_id,
                              schema::ReadNotes* notes) {
  return load(my_id, [&](Configuration& cfg, schema::EntryBudget* left) {
    return DecodeXML(input, cfg, left, notes);
  });
}

Result<Configuration> ReadJSON(std::string_view input, const DeviceID& my_id,
                               schema::ReadNotes* notes) {
  return load(my_id, [&](Configuration& cfg, schema::EntryBudget* left) {
    return DecodeJSON(input, cfg, left, notes);
  });
}

Result<Configuration> Load(platform::Input& input, Format format, const DeviceID& my_id) {
  return load(my_id, [&](Configuration& cfg, schema::EntryBudget* left) {
    return Decode(input, format, cfg, left);
  });
}

}  // namespace qm::config
