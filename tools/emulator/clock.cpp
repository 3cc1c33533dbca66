/*
 * Supplies the wall clock and converts between time points, Unix seconds and RFC 3339 text.
 * ParseTime reads the fixed-width date and time first, then an optional fraction, then the
 * mandatory zone, and accepts the text only if nothing is left over. FormatTime builds on
 * UnixSeconds, so its text carries no fraction.
 */
#include "emulator/clock.h"

#include <cstdio>
#include <ctime>

namespace emulator {
namespace {

class systemClock : public Clock {
 public:
  Time Now() const override { return std::chrono::system_clock::now(); }
};

// Reads exactly `n` decimal digits at `pos`; -1 when they are not there.
int Digits(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

const Clock& SystemClock() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const systemClock clock;
  return clock;
}

long long UnixSeconds(Time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string FormatTime(Time t) {
  std::time_t secs = static_cast<std::time_t>(UnixSeconds(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::optional<Time> ParseTime(std::string_view s) {
  int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
  int hour = Digits(s, 11, 2), minute = Digits(s, 14, 2), second = Digits(s, 17, 2);
  // The tests run left to right: once the seconds were read, the text has at least 19 characters,
  // so the separator lookups stay inside it. Second 60 is let through for leap seconds and rolls
  // over, 23:59:60 becoming 00:00:00 of the next day.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60 || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  size_t pos = 19;
  long long nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    // The first fraction digit is worth 100000000 ns, so ".25" gives 200000000 + 50000000. After
    // nine digits the scale is 0 and further digits are consumed without effect.
    long long scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  int offset_minutes = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh = Digits(s, pos + 1, 2), om = Digits(s, pos + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59 || s[pos + 3] != ':') return std::nullopt;
    // "-05:30" gives -(5 * 60 + 30) = -330 minutes.
    offset_minutes = (s[pos] == '-' ? -1 : 1) * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  auto date = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
              std::chrono::day{static_cast<unsigned>(day)};
  // The range check above lets any day up to 31 pass; this refuses dates such as 30 February.
  if (!date.ok()) return std::nullopt;
  // The text holds local time, so the offset is subtracted to reach UTC: 10:00+02:00 becomes
  // 08:00Z.
  auto t = std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second} - std::chrono::minutes{offset_minutes};
  return std::chrono::time_point_cast<Time::duration>(t) +
         std::chrono::duration_cast<Time::duration>(std::chrono::nanoseconds{nanos});
}

}  // namespace emulator
