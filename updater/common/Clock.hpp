#pragma once

#include <cstdint>

namespace updater {

// The updater's one source of "now" and of the local time zone. The offset east of UTC is read
// once, when the clock is made at program start, and used for every conversion of the run, so
// that one pass never mixes two offsets (for example across a DST change).
class Clock {
 public:
  // Real time; the offset is taken from the time zone in force now (TZ honoured).
  Clock();
  // A fixed offset, for callers that know it (tests, FixedClock).
  explicit Clock(int64_t offsetAtStart) : offset_(offsetAtStart) {}
  virtual ~Clock() = default;

  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t Now() const;
  // Local time zone offset east of UTC in seconds, as taken at start.
  int64_t OffsetAtStart() const { return offset_; }

 private:
  int64_t offset_;
};

// A clock that says what it is told; for tests.
class FixedClock : public Clock {
 public:
  FixedClock(int64_t now, int64_t offset) : Clock(offset), now_(now) {}
  int64_t Now() const override { return now_; }
  void Set(int64_t now) { now_ = now; }
  void Advance(int64_t seconds) { now_ += seconds; }

 private:
  int64_t now_;
};

}  // namespace updater
