// Number and time text from flags, files and service answers.
#include <cmath>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "platform/strconv.h"
#include "platform/timetext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int base : {0, 10, 16}) {
    for (int bits : {32, 64}) {
      auto [value, err] = platform::ParseInt(text, base, bits);
      if (!err && base == 10 && bits == 64) {
        // A decimal integer's text reads back as the same value.
        auto [back, back_err] = platform::ParseInt(platform::FormatInt(value), 10, 64);
        FUZZ_CHECK(!back_err && back == value, text);
      }
    }
  }
  (void)platform::ParseBool(text);
  auto [number, float_err] = platform::ParseFloat(text, 64);
  if (!float_err && std::isfinite(number)) {
    // Every written form of a double reads back as the same double.
    for (const std::string& form : {platform::FormatFloatPlain(number),
                                    platform::FormatFloatG(number),
                                    platform::FormatFloatJSON(number)}) {
      auto [back, back_err] = platform::ParseFloat(form, 64);
      FUZZ_CHECK(!back_err && back == number, std::string(text) + " => " + form);
    }
  }
  (void)platform::ParseFloat(text, 32);

  auto [time, time_err] = platform::ParseRFC3339(text);
  if (!time_err) {
    // The JSON form of a parsed time parses to the same civil time.
    std::string written = platform::FormatRFC3339(time);
    auto [back, back_err] = platform::ParseRFC3339(written);
    FUZZ_CHECK(!back_err, std::string(text) + " => " + written);
    FUZZ_CHECK(back.year == time.year && back.month == time.month && back.day == time.day &&
                   back.hour == time.hour && back.minute == time.minute &&
                   back.second == time.second && back.nanosecond == time.nanosecond &&
                   back.offset_seconds == time.offset_seconds,
               std::string(text) + " => " + written);
    (void)platform::FormatDefault(time);
  }
  (void)platform::Quote(text);
  (void)platform::QuoteBackquoted(text);
  return 0;
}
