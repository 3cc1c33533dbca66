#include "vx/dump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingLogger : public Logger {
 public:
  // Joins the values of one call into one line, so the size of lines equals the number of Info
  // calls.
  void Info(const std::vector<platform::FmtArg>& values) override {
    std::string line;
    for (const auto& value : values) line += platform::FormatValue(value);
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

TEST(RedactTest, ReplacesListedTextsInOnePass) {
  const std::string r = "***Value redacted***";
  struct Case {
    std::string text;
    std::vector<std::string> list;
    std::string want;
  };
  for (const Case& c : {
           Case{"key=K1 again K1", {"", "K1", ""}, "key=" + r + " again " + r},
           Case{"abcd", {"ab", "abc"}, r + "cd"},
           Case{"abcd", {"abc", "ab"}, r + "d"},
           Case{"abcd", {"", ""}, "abcd"},
           Case{"abcd", {}, "abcd"},
           Case{"abcd", {"zz"}, "abcd"},
           // Replacement text is never searched again.
           Case{"xValue", {"x", "Value"}, r + r},
           Case{"aaa", {"aa"}, r + "a"},
           // A secret is found in every encoding it is sent in.
           Case{"form refresh_token=RT%2Bx%2Fy%3D1&a=1, path /RT+x%2fy=1, raw RT+x/y=1",
                {"RT+x/y=1"},
                "form refresh_token=" + r + "&a=1, path /" + r + ", raw " + r},
           Case{"Basic UlQreC95PTE= or UlQreC95PTE", {"RT+x/y=1"}, "Basic " + r + "= or " + r},
           Case{"p%20w", {"p w"}, r},
       }) {
    EXPECT_EQ(redact(c.text, c.list), c.want) << c.text;
    EXPECT_EQ(noredact(c.text, c.list), c.text);
  }
}

TEST(DumpTest, LevelsReportOnlyUndecodableTokenAnswers) {
  platform::http::Request request;
  platform::http::Response response;
  // It contains the text dumpBody looks for, but the unquoted word makes it invalid JSON, so a
  // hook that reaches the decoder logs one line.
  const std::string bad_token = "{\"access_token\": oops}";
  struct Case {
    int level;
    int status;
    std::string body;
    size_t lines;
  };
  // Level 3 stays silent for 200, 201 and 204 and reports for 400. The last case is malformed too,
  // but lacks "access_token" and is therefore not decoded.
  for (const Case& c : {
           Case{0, 500, bad_token, 0},
           Case{1, 200, bad_token, 1},
           Case{2, 200, bad_token, 1},
           Case{3, 200, bad_token, 0},
           Case{3, 201, bad_token, 0},
           Case{3, 204, bad_token, 0},
           Case{3, 400, bad_token, 1},
           Case{4, 200, bad_token, 1},
           Case{1, 200, "{\"access_token\":\"t\",\"refresh_token\":\"r\"}", 0},
           Case{2, 500, "{not json}", 0},
       }) {
    RecordingLogger logger;
    response.status_code = c.status;
    kDumpLevels.at(c.level)(request, response, "{}", c.body, logger, {"a", "b", "c"});
    EXPECT_EQ(logger.lines.size(), c.lines) << c.level << " " << c.status << " " << c.body;
  }
}

TEST(DumpTest, ReportsTheDecodingError) {
  RecordingLogger logger;
  // The bare word passes the substring test and then fails at its first character, which gives a
  // predictable error text.
  dumpBody("", "access_token", logger, {}, redact);
  EXPECT_THAT(logger.lines, ElementsAre("invalid character 'a' looking for beginning of value"));

  RecordingLogger quiet;
  dumpBody("", "{\"access_token\":\"t\"}", quiet, {}, redact);
  EXPECT_THAT(quiet.lines, IsEmpty());
}

}  // namespace
}  // namespace vx
