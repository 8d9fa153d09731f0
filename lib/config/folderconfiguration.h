#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/config/foldertype.h"
#include "lib/config/pullorder.h"
#include "lib/config/size.h"
#include "lib/config/versioningconfiguration.h"
#include "lib/fs/filesystem.h"
#include "lib/fs/types.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/schema.h"

namespace qm::fs {
class Filesystem;
}

namespace qm::config {

// The name of a folder's marker when the document names none. It is also the
// marker that the revision-23 migration repairs, whatever a folder names.
inline constexpr std::string_view kDefaultMarkerName = fs::kMarkerName;

// A device that a folder is shared with.
struct FolderDeviceConfiguration {
  protocol::DeviceID DeviceID;
  protocol::DeviceID IntroducedBy;

  static constexpr std::string_view kTypeName = "FolderDeviceConfiguration";
  static const schema::Record kRecord;

  friend bool operator==(const FolderDeviceConfiguration&,
                         const FolderDeviceConfiguration&) = default;
};

// One shared folder. The field order is the order of the written document.
struct FolderConfiguration {
  std::string ID;
  std::string Label;
  fs::FilesystemType FilesystemType{};
  std::string Path;
  config::FolderType Type{};
  schema::List<FolderDeviceConfiguration> Devices;
  int64_t RescanIntervalS = 0;
  bool FSWatcherEnabled = false;
  int64_t FSWatcherDelayS = 0;
  bool IgnorePerms = false;
  bool AutoNormalize = false;
  Size MinDiskFree;
  VersioningConfiguration Versioning;
  int64_t Copiers = 0;
  int64_t PullerMaxPendingKiB = 0;
  int64_t Hashers = 0;
  PullOrder Order{};
  bool IgnoreDelete = false;
  int64_t ScanProgressIntervalS = 0;
  int64_t PullerPauseS = 0;
  int64_t MaxConflicts = 0;
  bool DisableSparseFiles = false;
  bool DisableTempIndexes = false;
  bool Paused = false;
  int64_t WeakHashThresholdPct = 0;
  std::string MarkerName;
  bool CopyOwnershipFromParent = false;
  int64_t RawModTimeWindowS = 0;
  bool DeprecatedReadOnly = false;
  double DeprecatedMinDiskFreePct = 0;
  int64_t DeprecatedPullers = 0;

  // Set by prepare; never in the document.
  std::shared_ptr<fs::Filesystem> cachedFilesystem;

  // The display text of the folder: its ID, or its quoted label and the ID in
  // parentheses.
  std::string Description() const;

  // Readies a freshly decoded folder for use: gives it its file system and
  // brings out-of-range values back into range. A fake file system's tree
  // is paid with charge, if given; its refusal is the only error.
  Error prepare(const fs::MemoryCharge* charge = nullptr);

  // The folder's file system as prepare made it. Without one (only outside a
  // load) a fresh one is made for the call and a note is logged.
  std::shared_ptr<fs::Filesystem> Filesystem() const;

  static constexpr std::string_view kTypeName = "FolderConfiguration";
  static const schema::Record kRecord;
};

}  // namespace qm::config
