#pragma once

#include <string_view>

// Addresses of the project's own services: the defaults of today, and the
// exact former defaults that migrations of older documents recognise and
// replace. The hosts are the project's; schemes, ports, paths and queries
// are fixed by the document format.
namespace qm::config {

inline constexpr std::string_view kDefaultUsageReportURL = "https://data.quillmesh.net/newdata";
inline constexpr std::string_view kDefaultReleasesURL = "https://upgrades.quillmesh.net/meta.json";
inline constexpr std::string_view kDefaultCrashReportURL = "https://crash.quillmesh.net/newcrash";

// Announce servers before revision 12.
inline constexpr std::string_view kFormerAnnounceServerV4 = "udp4://announce.quillmesh.net:22026";
inline constexpr std::string_view kFormerAnnounceServerV6 =
    "udp6://announce-v6.quillmesh.net:22026";
// Release metadata before revision 13, on a code-hosting service's interface.
inline constexpr std::string_view kFormerReleasesURL =
    "https://api.codeforge.net/repos/quillmesh/quillmesh/releases?per_page=30";
// The relay pool before revision 14.
inline constexpr std::string_view kFormerRelayPoolURL =
    "dynamic+https://relays.quillmesh.net/endpoint";

}  // namespace qm::config
