#include <clocale>

#include <gtest/gtest.h>

#include "console/core/StatusLine.hpp"
#include "console/tests/fixtures/TestSupport.hpp"

using namespace qh;
using qh::test::readFixture;

namespace {

constexpr const char* kStamp = "2025/06/24 11:42:27";
const DiskInfo kDisk{true, 1325534281728ull, 4 * 1325534281728ull};  // 1234.5 GiB free, 75 % used

TEST(NumberForms, FixedPointWithGroupingWhateverTheLocale) {
  // The window's QApplication switches to the user's locale; the forms must not follow.
  std::setlocale(LC_ALL, "");
  const std::tuple<double, std::string, std::string> cases[] = {
      {0, "0.0", "0.00"},
      {100, "100.0", "100.00"},
      {1234.5, "1,234.5", "1,234.50"},
      {999.96, "1,000.0", "999.96"},
      {1234567.891, "1,234,567.9", "1,234,567.89"},
      {12.345f, "12.3", "12.35"},
      {-1234.5, "-1,234.5", "-1,234.50"},
      {-0.01, "0.0", "-0.01"},
  };
  for (const auto& [v, n1, n2] : cases) {
    EXPECT_EQ(N1(v), n1) << v;
    EXPECT_EQ(N2(v), n2) << v;
  }
  EXPECT_EQ(N1(0.0 / 0.0), "0.0");
  std::setlocale(LC_ALL, "C");
}

TEST(StatusLine, TwoTicksShowAverageSinceBootThenTheLastInterval) {
  CpuCounters last;
  const auto mem = readFixture("meminfo_swap");
  EXPECT_EQ(statusLine(readFixture("proc_stat_1"), mem, kDisk, last, kStamp),
            "CPU: 15.0%, IO: 5.0%, Disk: 75.0%, 1,234.50GB frei, Mem: 75.0%, 1.91GB frei, "
            "Swap: 50.0%, 1.00GB frei, Version: 2025/06/24 11:42:27");
  EXPECT_EQ(last.idle, 8000);
  EXPECT_EQ(last.io, 500);
  EXPECT_EQ(last.total, 10000);
  EXPECT_EQ(statusLine(readFixture("proc_stat_2"), mem, kDisk, last, kStamp),
            "CPU: 40.0%, IO: 10.0%, Disk: 75.0%, 1,234.50GB frei, Mem: 75.0%, 1.91GB frei, "
            "Swap: 50.0%, 1.00GB frei, Version: 2025/06/24 11:42:27");
}

TEST(StatusLine, EdgeCases) {
  struct Case {
    const char* name;
    std::optional<std::string> stat;
    std::optional<std::string> mem;
    DiskInfo disk;
    std::string expected;
  };
  const std::string mem = "MemTotal: 1048576 kB\nMemAvailable: 524288 kB\n";
  const std::string tail = ", Disk: 75.0%, 1,234.50GB frei, Mem: 50.0%, 0.50GB frei, Version: 2025/06/24 11:42:27";
  const Case cases[] = {
      {"fewer than ten counters", "cpu  100 0 100 800\n", mem, kDisk, "CPU: 20.0%, IO: 0.0%" + tail},
      {"counters above 2^31", "cpu  3000000000 0 0 6000000000 1000000000 0 0 0 0 0\n", mem, kDisk,
       "CPU: 30.0%, IO: 10.0%" + tail},
      {"only per-processor lines", "cpu0 1 2 3 4\nintr 5\n", mem, kDisk, "??" + tail},
      {"no /proc/stat", std::nullopt, mem, kDisk, "??" + tail},
      {"junk counters count 0", "cpu  x 0 0 100 -5\n", mem, kDisk, "CPU: 0.0%, IO: 0.0%" + tail},
      {"no memory figures", "cpu0 1\n", std::nullopt, kDisk,
       "??, Disk: 75.0%, 1,234.50GB frei, Mem: 0.0%, 0.00GB frei, Version: 2025/06/24 11:42:27"},
      {"no disk statistics", "cpu0 1\n", mem, DiskInfo{},
       "??, Disk: 0.0%, 0.00GB frei, Mem: 50.0%, 0.50GB frei, Version: 2025/06/24 11:42:27"},
      {"full disk and repeated keys", "cpu0 1\n",
       "MemTotal: 1 kB\nMemTotal: 1048576 kB\nMemAvailable: 524288 kB\nSwapTotal: 1048576 kB\nSwapFree: 1048576 kB\n",
       DiskInfo{true, 0, 1000},
       "??, Disk: 100.0%, 0.00GB frei, Mem: 50.0%, 0.50GB frei, Swap: 100.0%, 1.00GB frei, Version: 2025/06/24 "
       "11:42:27"},
  };
  for (const auto& c : cases) {
    CpuCounters last;
    EXPECT_EQ(statusLine(c.stat, c.mem, c.disk, last, kStamp), c.expected) << c.name;
  }
}

TEST(StatusLine, UnchangedCountersShowNoLoadInsteadOfDividingByZero) {
  CpuCounters last;
  const auto stat = readFixture("proc_stat_1");
  statusLine(stat, readFixture("meminfo_noswap"), kDisk, last, kStamp);
  EXPECT_EQ(statusLine(stat, readFixture("meminfo_noswap"), kDisk, last, kStamp),
            "CPU: 0.0%, IO: 0.0%, Disk: 75.0%, 1,234.50GB frei, Mem: 75.0%, 1.91GB frei, Version: 2025/06/24 11:42:27");
}

}  // namespace
