/*
 * Describes how each option is written and read, as one table row per member of
 * OptionsConfiguration. A row binds a member to its element name and, where given, a different
 * JSON name and a default text. The outside names come from here and not from the members:
 * CREnabled is crashReportingEnabled in the document. A row without a default leaves the member at
 * the value its declaration gives it. The Deprecated rows have no JSON name and are omitted when
 * empty, so old documents can still be read, while a value that a migration has cleared is no
 * longer written.
 */
#include "lib/config/optionsconfiguration.h"

namespace qm::config {

using schema::Elem;
using schema::kNoJson;
using OC = OptionsConfiguration;

namespace {

// The load fills these default texts into the options before it reads the
// document (lists only when the document leaves them absent).
constexpr schema::Field kOptionsFields[] = {
    Elem<&OC::ListenAddresses>("listenAddress", {.json = "listenAddresses", .def = "default"}),
    Elem<&OC::GlobalAnnServers>("globalAnnounceServer",
                                {.json = "globalAnnounceServers", .def = "default"}),
    Elem<&OC::GlobalAnnEnabled>("globalAnnounceEnabled", {.def = "true"}),
    Elem<&OC::LocalAnnEnabled>("localAnnounceEnabled", {.def = "true"}),
    Elem<&OC::LocalAnnPort>("localAnnouncePort", {.def = "21027"}),
    Elem<&OC::LocalAnnMCAddr>("localAnnounceMCAddr", {.def = "[ff12::8384]:21027"}),
    Elem<&OC::MaxSendKbps>("maxSendKbps"),
    Elem<&OC::MaxRecvKbps>("maxRecvKbps"),
    Elem<&OC::ReconnectIntervalS>("reconnectionIntervalS", {.def = "60"}),
    Elem<&OC::RelaysEnabled>("relaysEnabled", {.def = "true"}),
    Elem<&OC::RelayReconnectIntervalM>("relayReconnectIntervalM", {.def = "10"}),
    Elem<&OC::StartBrowser>("startBrowser", {.def = "true"}),
    Elem<&OC::NATEnabled>("natEnabled", {.def = "true"}),
    Elem<&OC::NATLeaseM>("natLeaseMinutes", {.def = "60"}),
    Elem<&OC::NATRenewalM>("natRenewalMinutes", {.def = "30"}),
    Elem<&OC::NATTimeoutS>("natTimeoutSeconds", {.def = "10"}),
    Elem<&OC::URAccepted>("urAccepted"),
    Elem<&OC::URSeen>("urSeen"),
    Elem<&OC::URUniqueID>("urUniqueID", {.json = "urUniqueId"}),
    Elem<&OC::URURL>("urURL", {.def = kDefaultUsageReportURL}),
    Elem<&OC::URPostInsecurely>("urPostInsecurely", {.def = "false"}),
    Elem<&OC::URInitialDelayS>("urInitialDelayS", {.def = "1800"}),
    Elem<&OC::RestartOnWakeup>("restartOnWakeup", {.def = "true"}),
    Elem<&OC::AutoUpgradeIntervalH>("autoUpgradeIntervalH", {.def = "12"}),
    Elem<&OC::UpgradeToPreReleases>("upgradeToPreReleases"),
    Elem<&OC::KeepTemporariesH>("keepTemporariesH", {.def = "24"}),
    Elem<&OC::CacheIgnoredFiles>("cacheIgnoredFiles", {.def = "false"}),
    Elem<&OC::ProgressUpdateIntervalS>("progressUpdateIntervalS", {.def = "5"}),
    Elem<&OC::LimitBandwidthInLan>("limitBandwidthInLan", {.def = "false"}),
    Elem<&OC::MinHomeDiskFree>("minHomeDiskFree", {.def = "1 %"}),
    Elem<&OC::ReleasesURL>("releasesURL", {.def = kDefaultReleasesURL}),
    Elem<&OC::AlwaysLocalNets>("alwaysLocalNet", {.json = "alwaysLocalNets"}),
    Elem<&OC::OverwriteRemoteDevNames>("overwriteRemoteDeviceNamesOnConnect", {.def = "false"}),
    Elem<&OC::TempIndexMinBlocks>("tempIndexMinBlocks", {.def = "10"}),
    Elem<&OC::UnackedNotificationIDs>("unackedNotificationID", {.json = "unackedNotificationIDs"}),
    Elem<&OC::TrafficClass>("trafficClass"),
    Elem<&OC::DefaultFolderPath>("defaultFolderPath", {.def = "~"}),
    Elem<&OC::SetLowPriority>("setLowPriority", {.def = "true"}),
    Elem<&OC::MaxConcurrentScans>("maxConcurrentScans"),
    Elem<&OC::CRURL>("crashReportingURL", {.json = "crURL", .def = kDefaultCrashReportURL}),
    Elem<&OC::CREnabled>("crashReportingEnabled", {.def = "true"}),
    Elem<&OC::StunKeepaliveStartS>("stunKeepaliveStartS", {.def = "180"}),
    Elem<&OC::StunKeepaliveMinS>("stunKeepaliveMinS", {.def = "20"}),
    Elem<&OC::StunServers>("stunServer", {.json = "stunServers", .def = "default"}),
    Elem<&OC::DatabaseTuning>("databaseTuning"),
    Elem<&OC::DeprecatedUPnPEnabled>("upnpEnabled", {.json = kNoJson, .omit_empty = true}),
    Elem<&OC::DeprecatedUPnPLeaseM>("upnpLeaseMinutes", {.json = kNoJson, .omit_empty = true}),
    Elem<&OC::DeprecatedUPnPRenewalM>("upnpRenewalMinutes", {.json = kNoJson, .omit_empty = true}),
    Elem<&OC::DeprecatedUPnPTimeoutS>("upnpTimeoutSeconds", {.json = kNoJson, .omit_empty = true}),
    Elem<&OC::DeprecatedRelayServers>("relayServer", {.json = kNoJson, .omit_empty = true}),
    Elem<&OC::DeprecatedMinHomeDiskFreePct>("minHomeDiskFreePct",
                                            {.json = kNoJson, .omit_empty = true}),
};

}  // namespace

// Defined here and only declared in the struct, because the rows take pointers to members and so
// need the complete type. A new option needs both a member in the header and a row in the table,
// at the same place in the order, since that order is the order of the written document. Renaming
// a member is harmless to stored documents as long as the texts in its row stay. For a list, the
// element name is singular and the JSON name plural: listenAddress in the document,
// listenAddresses in JSON.
const schema::Record OptionsConfiguration::kRecord{kTypeName, kOptionsFields};

}  // namespace qm::config
