#pragma once

#include "emulator/clock.h"

namespace emulator {

// A clock for tests: it stands still until the test moves it.
class FakeClock : public Clock {
 public:
  Time Now() const override { return now; }
  void Advance(std::chrono::seconds d) { now += d; }

  Time now = Time(std::chrono::seconds(1700000000));
};

}  // namespace emulator
