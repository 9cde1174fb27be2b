#include "updater/common/Clock.hpp"

#include <ctime>

namespace updater {

namespace {
int64_t CurrentOffset() {
  // localtime_r need not read TZ again by itself.
  tzset();
  time_t now = time(nullptr);
  struct tm local {};
  // The only place that asks the C library for local time.
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}
}  // namespace

Clock::Clock() : offset_(CurrentOffset()) {}

int64_t Clock::Now() const {
  return static_cast<int64_t>(time(nullptr));
}

}  // namespace updater
