/*
 * Ties shared folders, and the devices they are shared with, to their stored form, and readies a
 * decoded folder for use. The two field tables pair members with document names and reach the
 * schema code through the kRecord constants. Once a folder is decoded, the load calls prepare,
 * which builds the file system that Filesystem() later hands out. FilesystemType and Path must be
 * set before that, as a later change to them does not rebuild the cached file system.
 */
#include "lib/config/folderconfiguration.h"

#include "lib/config/facility.h"
#include "lib/fs/filesystem.h"
#include "lib/text/format.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using schema::kNoJson;
using FDC = FolderDeviceConfiguration;
using FC = FolderConfiguration;

namespace {

constexpr schema::Field kFolderDeviceFields[] = {
    Attr<&FDC::DeviceID>("id", {.json = "deviceID"}),
    Attr<&FDC::IntroducedBy>("introducedBy"),
};

// No row has a default text: a folder read from the document starts from
// zero values, and the only fallbacks the load gives it are those of
// prepare() below.
constexpr schema::Field kFolderFields[] = {
    Attr<&FC::ID>("id"),
    Attr<&FC::Label>("label"),
    Elem<&FC::FilesystemType>("filesystemType"),
    Attr<&FC::Path>("path"),
    Attr<&FC::Type>("type"),
    Elem<&FC::Devices>("device", {.json = "devices"}),
    Attr<&FC::RescanIntervalS>("rescanIntervalS"),
    Attr<&FC::FSWatcherEnabled>("fsWatcherEnabled"),
    Attr<&FC::FSWatcherDelayS>("fsWatcherDelayS"),
    Attr<&FC::IgnorePerms>("ignorePerms"),
    Attr<&FC::AutoNormalize>("autoNormalize"),
    Elem<&FC::MinDiskFree>("minDiskFree"),
    Elem<&FC::Versioning>("versioning"),
    Elem<&FC::Copiers>("copiers"),
    Elem<&FC::PullerMaxPendingKiB>("pullerMaxPendingKiB"),
    Elem<&FC::Hashers>("hashers"),
    Elem<&FC::Order>("order"),
    Elem<&FC::IgnoreDelete>("ignoreDelete"),
    Elem<&FC::ScanProgressIntervalS>("scanProgressIntervalS"),
    Elem<&FC::PullerPauseS>("pullerPauseS"),
    Elem<&FC::MaxConflicts>("maxConflicts"),
    Elem<&FC::DisableSparseFiles>("disableSparseFiles"),
    Elem<&FC::DisableTempIndexes>("disableTempIndexes"),
    Elem<&FC::Paused>("paused"),
    Elem<&FC::WeakHashThresholdPct>("weakHashThresholdPct"),
    Elem<&FC::MarkerName>("markerName"),
    Elem<&FC::CopyOwnershipFromParent>("copyOwnershipFromParent"),
    Elem<&FC::RawModTimeWindowS>("modTimeWindowS"),
    Attr<&FC::DeprecatedReadOnly>("ro", {.json = kNoJson, .omit_empty = true}),
    Elem<&FC::DeprecatedMinDiskFreePct>("minDiskFreePct", {.json = kNoJson, .omit_empty = true}),
    Elem<&FC::DeprecatedPullers>("pullers", {.json = kNoJson, .omit_empty = true}),
};

}  // namespace

const schema::Record FolderDeviceConfiguration::kRecord{kTypeName, kFolderDeviceFields};
const schema::Record FolderConfiguration::kRecord{kTypeName, kFolderFields};

namespace {

// 365 days, or 31,536,000 seconds; the product fits a 32-bit int, in which it is computed.
constexpr int64_t kMaxRescanIntervalS = 365 * 24 * 60 * 60;
constexpr int64_t kDefaultFSWatcherDelayS = 10;
constexpr int64_t kDefaultWeakHashThresholdPct = 25;

}  // namespace

Error FolderConfiguration::prepare(const fs::MemoryCharge* charge) {
  Result<std::shared_ptr<fs::Filesystem>> made =
      fs::NewFilesystem(FilesystemType, Path, charge != nullptr ? *charge : fs::PayAnything());
  // Leaving before any member is written keeps a refused folder exactly as it was decoded.
  if (made.error) return made.error;
  cachedFilesystem = std::move(made.value);
  // An interval of 40,000,000 becomes 31,536,000 and -5 becomes 0, while 0 itself stays.
  if (RescanIntervalS > kMaxRescanIntervalS) {
    RescanIntervalS = kMaxRescanIntervalS;
  } else if (RescanIntervalS < 0) {
    RescanIntervalS = 0;
  }
  // A document that names no delay leaves 0 here, so such a folder ends with the watcher off, even
  // if it enabled it, and a delay of 10.
  if (FSWatcherDelayS <= 0) {
    FSWatcherEnabled = false;
    FSWatcherDelayS = kDefaultFSWatcherDelayS;
  }
  Versioning.Params.present = true;
  // A written 0 looks the same as an absent value, so both become 25; negative values pass
  // unchanged.
  if (WeakHashThresholdPct == 0) WeakHashThresholdPct = kDefaultWeakHashThresholdPct;
  if (MarkerName.empty()) MarkerName = kDefaultMarkerName;
  return {};
}

std::shared_ptr<fs::Filesystem> FolderConfiguration::Filesystem() const {
  // Copies of a prepared folder share this one file system, as the pointer is shared.
  if (cachedFilesystem) return cachedFilesystem;
  Log().Infoln({"bug: uncached filesystem call (should only happen in tests)"});
  // The new file system is not cached, so each such call makes another.
  return fs::NewFilesystem(FilesystemType, Path);
}

std::string FolderConfiguration::Description() const {
  if (Label.empty()) return ID;
  // Label "Photos" with ID "abc" gives "Photos" (abc), quotes included.
  return text::Format("%q (%s)", {Label, ID});
}

}  // namespace qm::config
