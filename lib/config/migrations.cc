/*
 * Brings an older configuration document up to the current revision, in place and one revision at
 * a time. migrationSet::apply walks the table kMigrations in ascending order, skips the steps the
 * document has already passed, runs the others and records the new version after each. The steps
 * build on one another: a later one may read a field or a spelling that an earlier one wrote, so
 * their order matters. Most change only the Configuration, but step 18 also reads the environment
 * and step 23 works on the folders' file systems.
 */
#include "lib/config/migrations.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "lib/config/config.h"
#include "lib/config/facility.h"
#include "lib/fs/filesystem.h"
#include "lib/platform/os.h"
#include "lib/text/url.h"

namespace qm::config {

namespace {

// "tcp://" and the text as the host of a URL, escaped as hosts are.
std::string tcpAddress(const std::string& host) {
  text::URL url;
  url.scheme = "tcp";
  url.host = host;
  return url.String();
}

// A rebuilt list that ends up without entries is absent.
void assignRebuilt(schema::List<std::string>& list, std::vector<std::string> items) {
  if (items.empty()) {
    list.make_absent();
  } else {
    list.assign(std::move(items));
  }
}

// Only an exact match is replaced, so a URL the user chose stays. Steps 13 and 14 both call this,
// which covers documents already at revision 13.
void replaceFormerReleasesURL(OptionsConfiguration& o) {
  if (o.ReleasesURL == kFormerReleasesURL) o.ReleasesURL = kDefaultReleasesURL;
}

void migrateToConfigV11(Configuration& cfg) {
  // An interim value: step 20 moves it to MinDiskFree as 1 with the unit %.
  for (FolderConfiguration& f : cfg.Folders) f.DeprecatedMinDiskFreePct = 1;
}

void migrateToConfigV12(Configuration& cfg) {
  OptionsConfiguration& o = cfg.Options;
  for (std::string& addr : o.ListenAddresses) {
    if (!addr.empty() && !addr.starts_with("tcp://")) addr = tcpAddress(addr);
  }
  for (DeviceConfiguration& d : cfg.Devices) {
    for (std::string& addr : d.Addresses) {
      if (addr != "dynamic" && !addr.empty()) addr = tcpAddress(addr);
    }
  }

  std::vector<std::string> servers;
  bool dropped = false;
  for (std::string& s : o.GlobalAnnServers) {
    if (s == kFormerAnnounceServerV4 || s == kFormerAnnounceServerV6) {
      dropped = true;
    } else {
      servers.push_back(std::move(s));
    }
  }
  // One entry stands for both former servers and goes last: former V4, own, former V6 becomes own,
  // default.
  if (dropped) servers.emplace_back("default");
  assignRebuilt(o.GlobalAnnServers, std::move(servers));

  if (o.LocalAnnMCAddr == "[ff32::5222]:21026") o.LocalAnnMCAddr = "[ff12::8384]:21027";
  if (o.LocalAnnPort == 21025) o.LocalAnnPort = 21027;
  for (FolderConfiguration& f : cfg.Folders) f.MaxConflicts = -1;
}

void migrateToConfigV13(Configuration& cfg) {
  replaceFormerReleasesURL(cfg.Options);
}

void migrateToConfigV14(Configuration& cfg) {
  OptionsConfiguration& o = cfg.Options;
  o.CacheIgnoredFiles = false;

  // The old values must be copied before the lines below clear them.
  o.NATEnabled = o.DeprecatedUPnPEnabled;
  o.NATLeaseM = o.DeprecatedUPnPLeaseM;
  o.NATRenewalM = o.DeprecatedUPnPRenewalM;
  o.NATTimeoutS = o.DeprecatedUPnPTimeoutS;
  o.DeprecatedUPnPEnabled = false;
  o.DeprecatedUPnPLeaseM = o.DeprecatedUPnPRenewalM = o.DeprecatedUPnPTimeoutS = 0;

  // The former relay pool stands for the default listen address, but only
  // where the old default TCP listener was configured.
  bool has_default = false;
  const auto& relays = o.DeprecatedRelayServers.items;
  if (std::find(relays.begin(), relays.end(), kFormerRelayPoolURL) != relays.end()) {
    auto it = std::find(o.ListenAddresses.begin(), o.ListenAddresses.end(), "tcp://0.0.0.0:22000");
    if (it != o.ListenAddresses.end()) {
      *it = "default";
      has_default = true;
    }
  }
  // With the old default listener and the former pool, the listen addresses end up with just
  // default for the two. Without that listener, the pool's URL is appended like any other relay.
  for (const std::string& relay : relays) {
    if (relay.empty()) continue;
    if (has_default && relay == kFormerRelayPoolURL) continue;
    o.ListenAddresses.push_back(relay);
  }
  // relays refers into this list, so it may be cleared only after the last use above.
  o.DeprecatedRelayServers.make_absent();
  std::sort(o.ListenAddresses.begin(), o.ListenAddresses.end());

  std::vector<std::string> servers;
  for (std::string& s : o.GlobalAnnServers) {
    Result<text::URL> url = text::ParseURL(s);
    // An entry that does not parse as a URL is dropped; one with a scheme other than https is kept
    // unchanged.
    if (url.error) continue;
    if (url.value.scheme == "https") {
      url.value.path = text::JoinURLPath(url.value.path, "v2") + "/";
      // raw_path belongs to the path before v2 was added, so it is cleared along with the change.
      url.value.raw_path.clear();
      servers.push_back(url.value.String());
    } else {
      servers.push_back(std::move(s));
    }
  }
  assignRebuilt(o.GlobalAnnServers, std::move(servers));

  for (FolderConfiguration& f : cfg.Folders) {
    // Type must be derived before the old flag is reset.
    f.Type = f.DeprecatedReadOnly ? FolderType::kSendOnly : FolderType::kSendReceive;
    f.DeprecatedReadOnly = false;
  }
  replaceFormerReleasesURL(o);
}

void migrateToConfigV15(Configuration& cfg) {
  for (std::string& s : cfg.Options.GlobalAnnServers) {
    if (s == "default-v4v2/") {
      s = "default-v4";
    } else if (s == "default-v6v2/") {
      s = "default-v6";
    }
  }
}

void migrateToConfigV18(Configuration& cfg) {
  OptionsConfiguration& o = cfg.Options;
  if (o.URAccepted > 0 && o.AutoUpgradeIntervalH > 0) o.UpgradeToPreReleases = true;
  std::optional<std::string> no_upgrade = platform::Getenv("QMNOUPGRADE");
  // A variable that is set but empty counts as not set, so the notification is queued then too.
  if (!no_upgrade || no_upgrade->empty()) o.UnackedNotificationIDs.push_back("channelNotification");
}

void migrateToConfigV20(Configuration& cfg) {
  OptionsConfiguration& o = cfg.Options;
  o.MinHomeDiskFree = Size{o.DeprecatedMinHomeDiskFreePct, "%"};
  o.DeprecatedMinHomeDiskFreePct = 0;
  for (FolderConfiguration& f : cfg.Folders) {
    f.MinDiskFree = Size{f.DeprecatedMinDiskFreePct, "%"};
    f.DeprecatedMinDiskFreePct = 0;
  }
}

// Revision 21 moved versioning parameters that are all kept as they are.
void migrateToConfigV21(Configuration&) {}

void migrateToConfigV22(Configuration& cfg) {
  for (FolderConfiguration& f : cfg.Folders) {
    f.FilesystemType = fs::FilesystemType::kBasic;
    if (f.Versioning.Type == "external") {
      // The leading blank separates the added arguments from the existing command.
      f.Versioning.Params.entries["command"] += " %FOLDER_PATH% %FILE_PATH%";
    }
  }
}

// Old documents marked folders with a plain file; the marker is now a hidden
// directory. This is the one place where loading writes to disk.
void migrateToConfigV23(Configuration& cfg) {
  for (FolderConfiguration& f : cfg.Folders) {
    std::shared_ptr<fs::Filesystem> filesystem = f.Filesystem();
    Result<fs::FileInfo> info = filesystem->Stat(kDefaultMarkerName);
    // An error from Stat, such as for a marker that does not exist, leaves the folder alone, as
    // does a marker that is already a directory.
    if (info.error || info.value.IsDir()) continue;
    // The file has to go first, since the directory takes the same name.
    Error err = filesystem->Remove(kDefaultMarkerName);
    if (!err) err = filesystem->Mkdir(kDefaultMarkerName, 0700);
    if (err) {
      // The failure is only logged: the other folders still get their turn, and apply sets version
      // 23 all the same.
      Log().Infoln({"Failed to upgrade folder marker:", err.message()});
      continue;
    }
    (void)filesystem->Hide(kDefaultMarkerName);
  }
}

void migrateToConfigV24(Configuration& cfg) {
  cfg.Options.URSeen = 2;
}

void migrateToConfigV25(Configuration& cfg) {
  for (FolderConfiguration& f : cfg.Folders) f.FSWatcherDelayS = 10;
}

void migrateToConfigV27(Configuration& cfg) {
  for (FolderConfiguration& f : cfg.Folders) {
    // Zero leaves PullerMaxPendingKiB as it is. Otherwise each puller counts for 128 KiB, so 16
    // pullers give 2048.
    if (f.DeprecatedPullers != 0) {
      f.PullerMaxPendingKiB = 128 * f.DeprecatedPullers;
      f.DeprecatedPullers = 0;
    }
  }
}

void migrateToConfigV28(Configuration& cfg) {
  cfg.Options.UnackedNotificationIDs.push_back("fsWatcherNotification");
}

void migrateToConfigV29(Configuration& cfg) {
  OptionsConfiguration& o = cfg.Options;
  // Either branch queues exactly one notification, so the user is told of the setting whichever
  // way it went.
  if (o.GlobalAnnEnabled || o.URAccepted > 0) {
    o.CREnabled = true;
    o.UnackedNotificationIDs.push_back("crAutoEnabled");
  } else {
    o.CREnabled = false;
    o.UnackedNotificationIDs.push_back("crAutoDisabled");
  }
}

// Every step, in order. The last one produces the revision this program
// writes, and each produces the revision after the one before it: the
// compiler holds the table to both.
constexpr migration kMigrations[] = {
    {11, &migrateToConfigV11},
    {12, &migrateToConfigV12},
    {13, &migrateToConfigV13},
    {14, &migrateToConfigV14},
    {15, &migrateToConfigV15},
    {16, nullptr},
    {17, nullptr},
    {18, &migrateToConfigV18},
    {19, nullptr},
    {20, &migrateToConfigV20},
    {21, &migrateToConfigV21},
    {22, &migrateToConfigV22},
    {23, &migrateToConfigV23},
    {24, &migrateToConfigV24},
    {25, &migrateToConfigV25},
    {26, nullptr},
    {27, &migrateToConfigV27},
    {28, &migrateToConfigV28},
    {29, &migrateToConfigV29},
};

// Starts at 1 because each row is compared with the one before it. A revision without changes
// still needs its row with nullptr: without 16, the step from 15 to 17 would stop the build.
constexpr bool stepsFollowEachOther() {
  for (size_t i = 1; i < std::size(kMigrations); ++i) {
    if (kMigrations[i].targetVersion != kMigrations[i - 1].targetVersion + 1) return false;
  }
  return true;
}
static_assert(stepsFollowEachOther());
// Adding a step therefore means raising kCurrentVersion as well, and the other way round.
static_assert(std::end(kMigrations)[-1].targetVersion == kCurrentVersion);

}  // namespace

// A document at revision 27 skips the rows up to 27, then runs 28 and 29. During convert,
// cfg.Version still holds the revision before the step. A document above the last target is left
// untouched.
void migrationSet::apply(Configuration& cfg) const {
  for (const migration& m : steps_) {
    if (cfg.Version >= m.targetVersion) continue;
    if (m.convert != nullptr) m.convert(cfg);
    cfg.Version = m.targetVersion;
  }
}

// Uses the same comparison as apply. Since targets ascend, the steps to run are one unbroken tail
// of the table: 27 gives steps 28 and 29, and 29 gives an empty span.
std::span<const migration> migrationSet::stepsAfter(int64_t version) const {
  size_t first = 0;
  while (first < steps_.size() && steps_[first].targetVersion <= version) ++first;
  return steps_.subspan(first);
}

const migrationSet& migrations() {
  // Built at compile time, and the span inside points at kMigrations, which lives as long as the
  // program, so the returned reference stays valid.
  static constexpr migrationSet set(kMigrations);
  return set;
}

}  // namespace qm::config
