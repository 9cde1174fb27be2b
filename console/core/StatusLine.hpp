#pragma once

// The status line of the window: processor, I/O wait, disk, memory, swap
// and the build stamp, rebuilt from nothing at every tick.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// Counters of the previous tick (zero at window creation).
struct CpuCounters {
  int64_t idle = 0;
  int64_t io = 0;
  int64_t total = 0;
};

struct DiskInfo {
  bool ok = false;
  uint64_t free = 0;  // bytes available to unprivileged users
  uint64_t size = 0;  // total bytes
};

class DiskStats {
 public:
  virtual ~DiskStats() = default;
  virtual DiskInfo stat() = 0;
};

// statvfs of the current working directory.
class CwdDiskStats : public DiskStats {
 public:
  DiskInfo stat() override;
};

// Fixed-point with `decimals` decimals, "." as decimal point, "," every three
// digits left of it; never depends on the locale.
std::string formatNumber(double value, int decimals);
inline std::string N1(double v) {
  return formatNumber(v, 1);
}
inline std::string N2(double v) {
  return formatNumber(v, 2);
}

// One status text. A missing file is passed as nullopt. `last` is read and,
// when a cpu line was found, updated.
std::string statusLine(const std::optional<std::string>& procStat, const std::optional<std::string>& procMeminfo,
                       const DiskInfo& disk, CpuCounters& last, std::string_view buildStamp);

}  // namespace qh
