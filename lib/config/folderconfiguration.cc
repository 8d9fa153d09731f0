#include "lib/config/folderconfiguration.h"

#include "lib/config/debug.h"
#include "lib/fs/filesystem.h"
#include "lib/text/format.h"

namespace qm::config {

using schema::MakeField;
using schema::Omit;
using schema::XmlForm;
using FDC = FolderDeviceConfiguration;
using FC = FolderConfiguration;

namespace {

constexpr schema::Field kFolderDeviceFields[] = {
    MakeField<&FDC::DeviceID>("DeviceID", XmlForm::kAttr, "id", Omit::kNo, "deviceID"),
    MakeField<&FDC::IntroducedBy>("IntroducedBy", XmlForm::kAttr, "introducedBy", Omit::kNo,
                                  "introducedBy"),
};

constexpr schema::Field kFolderFields[] = {
    MakeField<&FC::ID>("ID", XmlForm::kAttr, "id", Omit::kNo, "id"),
    MakeField<&FC::Label>("Label", XmlForm::kAttr, "label", Omit::kNo, "label", "", "false"),
    MakeField<&FC::FilesystemType>("FilesystemType", XmlForm::kElem, "filesystemType", Omit::kNo,
                                   "filesystemType"),
    MakeField<&FC::Path>("Path", XmlForm::kAttr, "path", Omit::kNo, "path"),
    MakeField<&FC::Type>("Type", XmlForm::kAttr, "type", Omit::kNo, "type"),
    MakeField<&FC::Devices>("Devices", XmlForm::kElem, "device", Omit::kNo, "devices"),
    MakeField<&FC::RescanIntervalS>("RescanIntervalS", XmlForm::kAttr, "rescanIntervalS", Omit::kNo,
                                    "rescanIntervalS", "3600"),
    MakeField<&FC::FSWatcherEnabled>("FSWatcherEnabled", XmlForm::kAttr, "fsWatcherEnabled",
                                     Omit::kNo, "fsWatcherEnabled", "true"),
    MakeField<&FC::FSWatcherDelayS>("FSWatcherDelayS", XmlForm::kAttr, "fsWatcherDelayS", Omit::kNo,
                                    "fsWatcherDelayS", "10"),
    MakeField<&FC::IgnorePerms>("IgnorePerms", XmlForm::kAttr, "ignorePerms", Omit::kNo,
                                "ignorePerms"),
    MakeField<&FC::AutoNormalize>("AutoNormalize", XmlForm::kAttr, "autoNormalize", Omit::kNo,
                                  "autoNormalize", "true"),
    MakeField<&FC::MinDiskFree>("MinDiskFree", XmlForm::kElem, "minDiskFree", Omit::kNo,
                                "minDiskFree", "1%"),
    MakeField<&FC::Versioning>("Versioning", XmlForm::kElem, "versioning", Omit::kNo, "versioning"),
    MakeField<&FC::Copiers>("Copiers", XmlForm::kElem, "copiers", Omit::kNo, "copiers"),
    MakeField<&FC::PullerMaxPendingKiB>("PullerMaxPendingKiB", XmlForm::kElem,
                                        "pullerMaxPendingKiB", Omit::kNo, "pullerMaxPendingKiB"),
    MakeField<&FC::Hashers>("Hashers", XmlForm::kElem, "hashers", Omit::kNo, "hashers"),
    MakeField<&FC::Order>("Order", XmlForm::kElem, "order", Omit::kNo, "order"),
    MakeField<&FC::IgnoreDelete>("IgnoreDelete", XmlForm::kElem, "ignoreDelete", Omit::kNo,
                                 "ignoreDelete"),
    MakeField<&FC::ScanProgressIntervalS>("ScanProgressIntervalS", XmlForm::kElem,
                                          "scanProgressIntervalS", Omit::kNo,
                                          "scanProgressIntervalS"),
    MakeField<&FC::PullerPauseS>("PullerPauseS", XmlForm::kElem, "pullerPauseS", Omit::kNo,
                                 "pullerPauseS"),
    MakeField<&FC::MaxConflicts>("MaxConflicts", XmlForm::kElem, "maxConflicts", Omit::kNo,
                                 "maxConflicts", "-1"),
    MakeField<&FC::DisableSparseFiles>("DisableSparseFiles", XmlForm::kElem, "disableSparseFiles",
                                       Omit::kNo, "disableSparseFiles"),
    MakeField<&FC::DisableTempIndexes>("DisableTempIndexes", XmlForm::kElem, "disableTempIndexes",
                                       Omit::kNo, "disableTempIndexes"),
    MakeField<&FC::Paused>("Paused", XmlForm::kElem, "paused", Omit::kNo, "paused"),
    MakeField<&FC::WeakHashThresholdPct>("WeakHashThresholdPct", XmlForm::kElem,
                                         "weakHashThresholdPct", Omit::kNo, "weakHashThresholdPct"),
    MakeField<&FC::MarkerName>("MarkerName", XmlForm::kElem, "markerName", Omit::kNo, "markerName"),
    MakeField<&FC::CopyOwnershipFromParent>("CopyOwnershipFromParent", XmlForm::kElem,
                                            "copyOwnershipFromParent", Omit::kNo,
                                            "copyOwnershipFromParent"),
    MakeField<&FC::RawModTimeWindowS>("RawModTimeWindowS", XmlForm::kElem, "modTimeWindowS",
                                      Omit::kNo, "modTimeWindowS"),
    MakeField<&FC::DeprecatedReadOnly>("DeprecatedReadOnly", XmlForm::kAttr, "ro", Omit::kEmpty,
                                       ""),
    MakeField<&FC::DeprecatedMinDiskFreePct>("DeprecatedMinDiskFreePct", XmlForm::kElem,
                                             "minDiskFreePct", Omit::kEmpty, ""),
    MakeField<&FC::DeprecatedPullers>("DeprecatedPullers", XmlForm::kElem, "pullers", Omit::kEmpty,
                                      ""),
};

}  // namespace

const schema::Record FolderDeviceConfiguration::kRecord{kTypeName, kFolderDeviceFields};
const schema::Record FolderConfiguration::kRecord{kTypeName, kFolderFields};

namespace {

constexpr int64_t kMaxRescanIntervalS = 365 * 24 * 60 * 60;
constexpr int64_t kDefaultFSWatcherDelayS = 10;
constexpr int64_t kDefaultWeakHashThresholdPct = 25;
constexpr std::string_view kDefaultMarkerName = ".qmfolder";

}  // namespace

void FolderConfiguration::prepare() {
  cachedFilesystem = fs::NewFilesystem(FilesystemType, Path);
  if (RescanIntervalS > kMaxRescanIntervalS) {
    RescanIntervalS = kMaxRescanIntervalS;
  } else if (RescanIntervalS < 0) {
    RescanIntervalS = 0;
  }
  if (FSWatcherDelayS <= 0) {
    FSWatcherEnabled = false;
    FSWatcherDelayS = kDefaultFSWatcherDelayS;
  }
  Versioning.Params.present = true;
  if (WeakHashThresholdPct == 0) WeakHashThresholdPct = kDefaultWeakHashThresholdPct;
  if (MarkerName.empty()) MarkerName = kDefaultMarkerName;
  if (RawModTimeWindowS > 0) cachedModTimeWindow = std::chrono::seconds(RawModTimeWindowS);
}

std::shared_ptr<fs::Filesystem> FolderConfiguration::Filesystem() const {
  if (cachedFilesystem) return cachedFilesystem;
  Log().Infoln({"bug: uncached filesystem call (should only happen in tests)"});
  return fs::NewFilesystem(FilesystemType, Path);
}

std::string FolderConfiguration::Description() const {
  if (Label.empty()) return ID;
  return text::Format("%q (%s)", {Label, ID});
}

}  // namespace qm::config
