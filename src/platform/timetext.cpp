/*
 * Reads and writes RFC 3339 times. The parser walks the text from left to right, consuming each
 * element as it goes, and returns at the first one that fails. A time with a numeric offset is
 * then turned into Unix seconds so that LocalZoneName can look for a name. The formatters share
 * the helpers for date and time, fraction and offset, and differ in how they join them.
 */
#include "platform/timetext.h"

#include <ctime>

#include "platform/local_zone.h"

namespace platform {
namespace {

// Only quoted in error texts. The order of steps in Parse fixes what is accepted, so the two must
// be changed together.
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

// Quoting of time texts: ASCII stays (with \" and \\), every other byte is
// written as \xNN.
std::string TimeQuote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(static_cast<char>(c));
  }
  out.push_back('"');
  return out;
}

bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// One or two digits (exactly two when `fixed`), consumed from `*s`.
bool GetNum(std::string_view* s, bool fixed, int* out) {
  // A failed read leaves the view untouched, and IsDigit checks the bounds, so short input needs
  // no test of its own.
  if (!IsDigit(*s, 0)) return false;
  if (!IsDigit(*s, 1)) {
    if (fixed) return false;
    *out = (*s)[0] - '0';
    s->remove_prefix(1);
    return true;
  }
  *out = ((*s)[0] - '0') * 10 + ((*s)[1] - '0');
  s->remove_prefix(2);
  return true;
}

bool IsLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

// The month indexes the table unchecked, so it must be 1 to 12; Parse rejects others before it
// calls this.
int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

// Years are counted from March, which puts the leap day last, and grouped in eras of 400 years or
// 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
// 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first: -1 gives era -1 and yoe
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {

// Serves a single Parse call, which uses up rest_. Both members are views, so the caller's text
// must outlive the parser.
class timeParser {
 public:
  explicit timeParser(std::string_view text) : text_(text), rest_(text) {}

  Result<Time> Parse() {
    Time t;
    // Marks where the current element starts, so that an error quotes the text from there, even
    // after the offset branch has consumed it.
    std::string_view hold = rest_;
    if (rest_.size() < 4 || !IsDigit(rest_, 0) || !IsDigit(rest_, 1) || !IsDigit(rest_, 2) ||
        !IsDigit(rest_, 3)) {
      return Fail(hold, "2006");
    }
    t.year =
        (rest_[0] - '0') * 1000 + (rest_[1] - '0') * 100 + (rest_[2] - '0') * 10 + (rest_[3] - '0');
    rest_.remove_prefix(4);

    if (error err = Skip('-')) return {Time{}, err};
    hold = rest_;
    if (!GetNum(&rest_, true, &t.month)) return Fail(hold, "01");
    if (t.month < 1 || t.month > 12) return OutOfRange("month");

    if (error err = Skip('-')) return {Time{}, err};
    hold = rest_;
    if (!GetNum(&rest_, true, &t.day)) return Fail(hold, "02");

    if (error err = Skip('T')) return {Time{}, err};
    hold = rest_;
    // The hour may have one digit.
    if (!GetNum(&rest_, false, &t.hour)) return Fail(hold, "15");
    if (t.hour >= 24) return OutOfRange("hour");

    if (error err = Skip(':')) return {Time{}, err};
    hold = rest_;
    if (!GetNum(&rest_, true, &t.minute)) return Fail(hold, "04");
    if (t.minute >= 60) return OutOfRange("minute");

    if (error err = Skip(':')) return {Time{}, err};
    hold = rest_;
    if (!GetNum(&rest_, true, &t.second)) return Fail(hold, "05");
    if (t.second >= 60) return OutOfRange("second");
    ReadFraction(&t);

    hold = rest_;
    if (!rest_.empty() && rest_[0] == 'Z') {
      rest_.remove_prefix(1);
      t.zone = "UTC";
    } else {
      int hours, minutes;
      // Six characters and the colon are required before the fixed positions for sign, hours and
      // minutes are read.
      if (rest_.size() < 6 || rest_[3] != ':') return Fail(hold, "Z07:00");
      std::string_view hh = rest_.substr(1, 2), mm = rest_.substr(4, 2);
      char sign = rest_[0];
      rest_.remove_prefix(6);
      if (!GetNum(&hh, true, &hours) || !GetNum(&mm, true, &minutes) ||
          (sign != '+' && sign != '-')) {
        return Fail(hold, "Z07:00");
      }
      // For "-05:30" this is (5 * 60 + 30) * 60 * -1 = -19800.
      t.offset_seconds = (hours * 60 + minutes) * 60 * (sign == '-' ? -1 : 1);
    }
    if (!rest_.empty()) return Message(": extra text: " + TimeQuote(rest_));
    // Checked last because it needs month and year, and so that other errors come first:
    // "2019-02-30T24:00:00Z" reports the hour.
    if (t.day < 1 || t.day > DaysIn(t.month, t.year)) return Message(": day out of range");
    if (t.zone.empty()) {
      // Subtracting the offset turns local fields into UTC: 10:20:30+01:00 counts as 09:20:30.
      // DaysFromCivil returns 64 bits, which keeps the product from overflowing an int.
      int64_t unix = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
                     t.second - t.offset_seconds;
      t.zone = LocalZoneName(unix, t.offset_seconds);
    }
    return {t, nullptr};
  }

 private:
  // A fraction of the second, with '.' or ',', cut after nine digits.
  void ReadFraction(Time* t) {
    // A separator with no digit after it stays unread, and the zone step then fails on it.
    if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || !IsDigit(rest_, 1)) return;
    size_t n = 1;
    while (IsDigit(rest_, n)) ++n;
    int ns = 0;
    // Missing places count as zero, so ".25" gives 250000000. Digits after the ninth are dropped
    // without rounding, yet still consumed below.
    for (size_t i = 1; i < 10; ++i) ns = ns * 10 + (i < n ? rest_[i] - '0' : 0);
    t->nanosecond = ns;
    rest_.remove_prefix(n);
  }

  error Skip(char c) {
    if (rest_.empty() || rest_[0] != c) return Fail(rest_, std::string_view(&c, 1)).second;
    rest_.remove_prefix(1);
    return nullptr;
  }

  Result<Time> Fail(std::string_view value_elem, std::string_view layout_elem) const {
    return {Time{}, error::New("parsing time " + TimeQuote(text_) + " as " + TimeQuote(kLayout) +
                               ": cannot parse " + TimeQuote(value_elem) + " as " +
                               TimeQuote(layout_elem))};
  }
  Result<Time> Message(const std::string& message) const {
    return {Time{}, error::New("parsing time " + TimeQuote(text_) + message)};
  }
  Result<Time> OutOfRange(const char* field) const {
    return Message(": " + std::string(field) + " out of range");
  }

  std::string_view text_;
  std::string_view rest_;
};

std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string Civil(const Time& t, char separator) {
  std::string year = std::to_string(t.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + separator + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// ".5", ".12": up to nine digits without trailing zeros, nothing for zero.
std::string Fraction(int nanosecond) {
  if (nanosecond == 0) return "";
  std::string digits = std::to_string(nanosecond);
  // Leading zeros must be put back before trailing ones go: 5000000 becomes "005000000", then
  // ".005". The value must lie between 0 and 999999999.
  digits.insert(0, 9 - digits.size(), '0');
  digits.erase(digits.find_last_not_of('0') + 1);
  return "." + digits;
}

std::string Offset(int seconds, bool colon) {
  // Works in whole minutes: -19800 gives -330, the sign is split off, and 330 prints as 05 and 30.
  int minutes = seconds / 60;
  std::string out = minutes < 0 ? "-" : "+";
  if (minutes < 0) minutes = -minutes;
  return out + TwoDigits(minutes / 60) + (colon ? ":" : "") + TwoDigits(minutes % 60);
}

}  // namespace

Result<Time> ParseRFC3339(std::string_view text) { return timeParser(text).Parse(); }

std::string FormatRFC3339(const Time& t) {
  return Civil(t, 'T') + Fraction(t.nanosecond) +
         (t.offset_seconds == 0 ? "Z" : Offset(t.offset_seconds, true));
}

std::string FormatDefault(const Time& t) {
  std::string offset = Offset(t.offset_seconds, false);
  // An unnamed zone shows its offset in place of the name, so it appears twice: "+0100 +0100".
  return Civil(t, ' ') + Fraction(t.nanosecond) + " " + offset + " " +
         (t.zone.empty() ? offset : t.zone);
}

}  // namespace platform
