#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

using Time = std::chrono::system_clock::time_point;

// The source of the current time; tests hand in a clock they move themselves.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
};

// The wall clock.
const Clock& SystemClock();

// RFC 3339 text of a time in UTC, whole seconds: 2019-03-04T10:20:30Z.
std::string FormatTime(Time t);

// Parses an RFC 3339 timestamp ("Z" or a numeric offset, optional fraction);
// nullopt when the text is not one.
std::optional<Time> ParseTime(std::string_view text);

// Seconds since the Unix epoch.
long long UnixSeconds(Time t);

}  // namespace emulator
