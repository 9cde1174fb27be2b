#pragma once

// Logical paths of every fixed file and folder the console touches.
// They are never opened directly: Root::real() maps them below the
// console's root ("/" in production, QUAYHAND_ROOT when set).

namespace qh::paths {

inline constexpr const char* kProgramDir = "/Quayhand";
inline constexpr const char* kQuayhandIni = "/Quayhand/Quayhand.ini";
inline constexpr const char* kQhPwd = "/Quayhand/qh.pwd";
inline constexpr const char* kNovaliftIni = "/Quayhand/Novalift.ini";
inline constexpr const char* kConfigDir = "/Quayhand/config";
inline constexpr const char* kConfigIni = "/Quayhand/config/Config.ini";
inline constexpr const char* kWiredNetwork = "/etc/systemd/network/20-wired.network";
inline constexpr const char* kProxyOk = "/tmp/ProxyOk";
inline constexpr const char* kProcStat = "/proc/stat";
inline constexpr const char* kProcMeminfo = "/proc/meminfo";
inline constexpr const char* kProcMounts = "/proc/mounts";

inline constexpr const char* kDomount = "/Quayhand/domount.sh";
inline constexpr const char* kSetProxy = "/Quayhand/setproxy.sh";
inline constexpr const char* kRemoveProxy = "/Quayhand/removeproxy.sh";

}  // namespace qh::paths
