/*
 * Checks the parser and both formatters against tables of inputs and exact results. The parser
 * tests share a fixture that puts TZ back, because the name given to a numeric offset depends on
 * the local zone. The formatting test does without it, since the formatters read nothing but the
 * Time they are given.
 */
#include "platform/timetext.h"

#include <gtest/gtest.h>

#include "platform/os.h"

namespace platform {
namespace {

// Sets TZ for one test and restores it afterwards.
class TimeTextTest : public ::testing::Test {
 protected:
  // LookupEnv tells an unset TZ from an empty one, which Getenv cannot; TearDown needs the
  // difference to choose between setting and unsetting it.
  void SetUp() override { had_tz_ = LookupEnv("TZ", &saved_tz_); }
  void TearDown() override {
    if (had_tz_) {
      Setenv("TZ", saved_tz_);
    } else {
      Unsetenv("TZ");
    }
  }

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

// TZ is fixed to UTC so that +01:00 and -05:30 match no local name and the zone stays empty. The
// table also covers a comma before the fraction, a tenth fraction digit that is cut off, an hour
// of one digit and a leap day.
TEST_F(TimeTextTest, ParsesFieldsFractionAndZone) {
  Setenv("TZ", "UTC");
  struct Case {
    std::string in;
    // The initialisers follow the field order of Time: six civil fields, nanoseconds, offset in
    // seconds, zone. An offset of -05:30 is therefore -19800.
    Time want;
  } cases[] = {
      {"2019-03-04T10:20:30Z", {2019, 3, 4, 10, 20, 30, 0, 0, "UTC"}},
      {"2019-03-04T10:20:30.5Z", {2019, 3, 4, 10, 20, 30, 500000000, 0, "UTC"}},
      {"2019-03-04T10:20:30,25Z", {2019, 3, 4, 10, 20, 30, 250000000, 0, "UTC"}},
      {"2019-03-04T10:20:30.1234567891Z", {2019, 3, 4, 10, 20, 30, 123456789, 0, "UTC"}},
      {"2019-03-04T1:20:30Z", {2019, 3, 4, 1, 20, 30, 0, 0, "UTC"}},
      {"2019-03-04T10:20:30+01:00", {2019, 3, 4, 10, 20, 30, 0, 3600, ""}},
      {"2019-03-04T10:20:30-05:30", {2019, 3, 4, 10, 20, 30, 0, -19800, ""}},
      {"2020-02-29T00:00:00Z", {2020, 2, 29, 0, 0, 0, 0, 0, "UTC"}},
  };
  for (const Case& c : cases) {
    auto [t, err] = ParseRFC3339(c.in);
    EXPECT_FALSE(err) << c.in << ": " << err.Error();
    // The defaulted comparison covers each field, so a wrong zone name fails here as surely as a
    // wrong hour.
    EXPECT_EQ(t, c.want) << c.in;
  }
}

TEST_F(TimeTextTest, LocalZoneNamesMatchingOffsets) {
#ifdef _WIN32
  GTEST_SKIP() << "TZ names a zone of the tz database, which Windows does not read";
#endif
  Setenv("TZ", "Europe/Berlin");
  // The same zone has two names, and the offset must fit the one in force on that date: +01:00 in
  // March, +02:00 in July.
  EXPECT_EQ(ParseRFC3339("2019-03-04T10:20:30+01:00").first.zone, "CET");
  EXPECT_EQ(ParseRFC3339("2019-07-04T10:20:30+02:00").first.zone, "CEST");
  // Summer time is not in effect in March, so +02:00 stays unnamed.
  EXPECT_EQ(ParseRFC3339("2019-03-04T10:20:30+02:00").first.zone, "");
  // A 'Z' is named UTC by the parser itself, without asking for the local zone, so Berlin plays no
  // part.
  EXPECT_EQ(ParseRFC3339("2019-03-04T10:20:30Z").first.zone, "UTC");
}

// A TZ the platform cannot load leaves the local zone UTC, named "UTC": a
// POSIX rule, a name no zone directory holds, a file that is no zone data.
TEST_F(TimeTextTest, LocalZoneFallsBackToUTC) {
#ifdef _WIN32
  GTEST_SKIP() << "TZ names a zone of the tz database, which Windows does not read";
#endif
  // The inputs write +00:00 and not Z, because only a numeric offset reaches the local zone
  // lookup. "UTC" in the result thus shows the fallback at work, while Asia/Tokyo, which does
  // load, leaves +00:00 unnamed.
  struct Case {
    std::string tz, time, want;
  } cases[] = {
      {"JST-9", "2019-03-04T10:20:30+09:00", ""},
      {"JST-9", "2019-03-04T10:20:30+00:00", "UTC"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2019-03-04T10:20:30+01:00", ""},
      {"Nowhere/Bogus", "2019-03-04T10:20:30+00:00", "UTC"},
      {"Nowhere/Bogus", "2019-07-04T10:20:30+00:00", "UTC"},
      {"/etc/hostname", "2019-03-04T10:20:30+00:00", "UTC"},
      {"/dev/stdin", "2019-03-04T10:20:30+00:00", "UTC"},
      {"", "2019-03-04T10:20:30+00:00", "UTC"},
      {":", "2019-03-04T10:20:30+00:00", "UTC"},
      {"UTC", "2019-03-04T10:20:30+00:00", "UTC"},
      {"UTC", "2019-03-04T10:20:30+01:00", ""},
      // Zones the platform loads keep their own names.
      {":Europe/Berlin", "2019-03-04T10:20:30+01:00", "CET"},
      {"Asia/Tokyo", "2019-03-04T10:20:30+09:00", "JST"},
      {"Asia/Tokyo", "2019-03-04T10:20:30+00:00", ""},
      {"/usr/share/zoneinfo/Europe/London", "2019-03-04T10:20:30+00:00", "GMT"},
      {"Europe/London", "2019-07-04T10:20:30+01:00", "BST"},
  };
  for (const Case& c : cases) {
    // TZ changes from case to case within one process, so these expectations hold only if the
    // lookup follows the current value and does not keep the first zone it read.
    Setenv("TZ", c.tz);
    EXPECT_EQ(ParseRFC3339(c.time).first.zone, c.want) << "TZ=" << c.tz << " " << c.time;
  }
}

// Messages come in two shapes. An element that cannot be read quotes the layout, the remaining
// text and the layout element; a value out of range or extra text gives only the input and a short
// reason. In "2019-3-04T10:20:30Z" the month needs two digits, so the remaining text starts at
// "3-04".
TEST_F(TimeTextTest, Errors) {
  const std::string layout = R"( as "2006-01-02T15:04:05Z07:00": )";
  struct Case {
    // In the last case the input holds the two bytes c3 a9, while the raw string expects them
    // spelled out as \xc3\xa9.
    std::string in, want;
  } cases[] = {
      {"bad", R"(parsing time "bad")" + layout + R"(cannot parse "bad" as "2006")"},
      {"", R"(parsing time "")" + layout + R"(cannot parse "" as "2006")"},
      {"2019/03/04T10:20:30Z", R"(parsing time "2019/03/04T10:20:30Z")" + layout +
                                   R"(cannot parse "/03/04T10:20:30Z" as "-")"},
      {"2019-3-04T10:20:30Z", R"(parsing time "2019-3-04T10:20:30Z")" + layout +
                                  R"(cannot parse "3-04T10:20:30Z" as "01")"},
      {"2019-03-04t10:20:30Z",
       R"(parsing time "2019-03-04t10:20:30Z")" + layout + R"(cannot parse "t10:20:30Z" as "T")"},
      {"2019-03-04T10:20:30",
       R"(parsing time "2019-03-04T10:20:30")" + layout + R"(cannot parse "" as "Z07:00")"},
      {"2019-03-04T10:20:30z",
       R"(parsing time "2019-03-04T10:20:30z")" + layout + R"(cannot parse "z" as "Z07:00")"},
      {"2019-03-04T10:20:30+0100", R"(parsing time "2019-03-04T10:20:30+0100")" + layout +
                                       R"(cannot parse "+0100" as "Z07:00")"},
      {"2019-13-04T10:20:30Z", R"(parsing time "2019-13-04T10:20:30Z": month out of range)"},
      {"2019-02-29T10:20:30Z", R"(parsing time "2019-02-29T10:20:30Z": day out of range)"},
      {"2019-03-00T10:20:30Z", R"(parsing time "2019-03-00T10:20:30Z": day out of range)"},
      {"2019-03-04T24:20:30Z", R"(parsing time "2019-03-04T24:20:30Z": hour out of range)"},
      {"2019-03-04T10:60:30Z", R"(parsing time "2019-03-04T10:60:30Z": minute out of range)"},
      {"2019-03-04T10:20:60Z", R"(parsing time "2019-03-04T10:20:60Z": second out of range)"},
      {"2019-03-04T10:20:30Zx", R"(parsing time "2019-03-04T10:20:30Zx": extra text: "x")"},
      {"2019-03-04T10:20:30Z\xc3\xa9",
       R"(parsing time "2019-03-04T10:20:30Z\xc3\xa9": extra text: "\xc3\xa9")"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRFC3339(c.in).second.Error(), c.want) << c.in;
}

// The cases cover a year padded to four digits, a single nanosecond that keeps its eight leading
// zeros, and unnamed zones, where only the default form has to fill the name's place.
TEST(TimeFormatTest, DefaultAndRFC3339Forms) {
  struct Case {
    Time t;
    std::string default_form, rfc3339;
  } cases[] = {
      {{2019, 3, 4, 10, 20, 30, 500000000, 0, "UTC"},
       "2019-03-04 10:20:30.5 +0000 UTC",
       "2019-03-04T10:20:30.5Z"},
      {{2019, 3, 4, 10, 20, 30, 120000000, 3600, ""},
       "2019-03-04 10:20:30.12 +0100 +0100",
       "2019-03-04T10:20:30.12+01:00"},
      {{2019, 3, 4, 10, 20, 30, 0, 3600, "CET"},
       "2019-03-04 10:20:30 +0100 CET",
       "2019-03-04T10:20:30+01:00"},
      {{33, 1, 2, 3, 4, 5, 1, -19800, ""},
       "0033-01-02 03:04:05.000000001 -0530 -0530",
       "0033-01-02T03:04:05.000000001-05:30"},
  };
  for (const Case& c : cases) {
    // Each value goes through both formatters, which treat a zero offset differently: +0000 in
    // one, Z in the other.
    EXPECT_EQ(FormatDefault(c.t), c.default_form);
    EXPECT_EQ(FormatRFC3339(c.t), c.rfc3339);
  }
}

}  // namespace
}  // namespace platform
