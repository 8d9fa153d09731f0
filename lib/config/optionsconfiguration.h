/*
 * Holds the global options as plain values, with kRecord describing how they map to the document.
 * The initializers are only the state before a load; the defaults a user sees are texts in the
 * record's table, so LocalAnnPort is 0 in a new object and 21027 after loading a document that
 * does not set it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/config/addresses.h"
#include "lib/config/size.h"
#include "lib/config/tuning.h"
#include "lib/schema/schema.h"

namespace qm::config {

// The daemon's global options. The field order is the order of the written
// document; every field is a child element of options.
struct OptionsConfiguration {
  // A list can be absent, which is not the same as holding no entries: defaults are filled in only
  // for absent lists.
  schema::List<std::string> ListenAddresses;
  schema::List<std::string> GlobalAnnServers;
  bool GlobalAnnEnabled = false;
  bool LocalAnnEnabled = false;
  int64_t LocalAnnPort = 0;
  std::string LocalAnnMCAddr;
  int64_t MaxSendKbps = 0;
  int64_t MaxRecvKbps = 0;
  int64_t ReconnectIntervalS = 0;
  bool RelaysEnabled = false;
  int64_t RelayReconnectIntervalM = 0;
  bool StartBrowser = false;
  bool NATEnabled = false;
  int64_t NATLeaseM = 0;
  int64_t NATRenewalM = 0;
  int64_t NATTimeoutS = 0;
  int64_t URAccepted = 0;
  int64_t URSeen = 0;
  std::string URUniqueID;
  std::string URURL;
  bool URPostInsecurely = false;
  int64_t URInitialDelayS = 0;
  bool RestartOnWakeup = false;
  int64_t AutoUpgradeIntervalH = 0;
  bool UpgradeToPreReleases = false;
  int64_t KeepTemporariesH = 0;
  bool CacheIgnoredFiles = false;
  int64_t ProgressUpdateIntervalS = 0;
  bool LimitBandwidthInLan = false;
  Size MinHomeDiskFree;
  std::string ReleasesURL;
  schema::List<std::string> AlwaysLocalNets;
  bool OverwriteRemoteDevNames = false;
  int64_t TempIndexMinBlocks = 0;
  schema::List<std::string> UnackedNotificationIDs;
  int64_t TrafficClass = 0;
  std::string DefaultFolderPath;
  bool SetLowPriority = false;
  int64_t MaxConcurrentScans = 0;
  std::string CRURL;
  bool CREnabled = false;
  int64_t StunKeepaliveStartS = 0;
  int64_t StunKeepaliveMinS = 0;
  schema::List<std::string> StunServers;
  Tuning DatabaseTuning{};
  // From here to the end of the data members are values of older revisions. Migrations move them
  // into the current fields and then clear them.
  bool DeprecatedUPnPEnabled = false;
  int64_t DeprecatedUPnPLeaseM = 0;
  int64_t DeprecatedUPnPRenewalM = 0;
  int64_t DeprecatedUPnPTimeoutS = 0;
  schema::List<std::string> DeprecatedRelayServers;
  double DeprecatedMinHomeDiskFreePct = 0;

  // Must be declared before kRecord is defined, as the definition uses it.
  static constexpr std::string_view kTypeName = "OptionsConfiguration";
  static const schema::Record kRecord;
};

}  // namespace qm::config
