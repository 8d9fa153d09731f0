#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/protocol/compression.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/schema.h"
#include "lib/text/timestamp.h"

namespace qm::config {

// A folder that a remote device offered.
struct ObservedFolder {
  text::Timestamp Time;
  std::string ID;
  std::string Label;

  static constexpr std::string_view kTypeName = "ObservedFolder";
  static const schema::Record kRecord;

  friend bool operator==(const ObservedFolder&, const ObservedFolder&) = default;
};

// A known device. The field order is the order of the written document.
struct DeviceConfiguration {
  protocol::DeviceID DeviceID;
  std::string Name;
  schema::List<std::string> Addresses;
  protocol::Compression Compression{};
  std::string CertName;
  bool Introducer = false;
  bool SkipIntroductionRemovals = false;
  protocol::DeviceID IntroducedBy;
  bool Paused = false;
  schema::List<std::string> AllowedNetworks;
  bool AutoAcceptFolders = false;
  int64_t MaxSendKbps = 0;
  int64_t MaxRecvKbps = 0;
  schema::List<ObservedFolder> IgnoredFolders;
  schema::List<ObservedFolder> PendingFolders;
  int64_t MaxRequestKiB = 0;

  // Readies a freshly decoded device: shared_folders are the IDs of the
  // folders shared with it. Never fails.
  void prepare(const std::vector<std::string_view>& shared_folders);

  static constexpr std::string_view kTypeName = "DeviceConfiguration";
  static const schema::Record kRecord;
};

// The observed folders with one entry per folder ID: the newest by time, the
// first listed among equal times. Entries keep the order of first occurrence.
std::vector<ObservedFolder> deduplicateObservedFolders(const schema::List<ObservedFolder>& list);

// The entries sorted by time, earliest first (equal times keep their order).
schema::List<ObservedFolder> sortedObservedFolderSlice(std::vector<ObservedFolder> folders);

}  // namespace qm::config
