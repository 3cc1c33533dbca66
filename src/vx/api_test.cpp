/*
 * Checks what construction leaves in the public fields of API, along with preferHeader and the
 * default logger. No operation is called on a client, so the host names are parsed but never
 * contacted. Most cases pass a null transport and so also run the code that makes the default one.
 */
#include "vx/api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/stdio.h"

namespace vx {
namespace {

using ::testing::ElementsAre;

TEST(NewTest, AppliesDefaultsAndBuildsTheBase) {
  auto [api, err] = New({.BaseURL = "https://vx.example:8443", .InstanceID = "inst"}, nullptr);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(api->URL.String(), "https://vx.example:8443/api/v2/");
  EXPECT_EQ(api->Config.Timeout, 30);
  EXPECT_EQ(api->HttpClient.timeout, std::chrono::seconds(30));
  EXPECT_NE(api->HttpClient.transport, nullptr);
  EXPECT_NE(api->Logger, nullptr);
  // The count rules out default headers beyond the two checked next.
  EXPECT_EQ(api->Headers.size(), 2u);
  EXPECT_THAT(api->Headers["meridex-instance"], ElementsAre("inst"));
  EXPECT_THAT(api->Headers["accept"], ElementsAre("application/vnd.zephra.collection+json"));
  EXPECT_TRUE(api->AuthToken.AccessToken.empty());
}

// A negative time-out passes through unchanged, because only 0 means the default. The last case
// shows cutting instead of rounding: 2.0000000019 seconds is 2000000001.9 nanoseconds and becomes
// 2000000001.
TEST(NewTest, KeepsTimeoutsOtherThanZero) {
  struct Case {
    double seconds;
    std::chrono::nanoseconds limit;
  };
  for (const Case& c : {Case{0.25, std::chrono::milliseconds(250)},
                        Case{-1, std::chrono::seconds(-1)}, Case{1e-9, std::chrono::nanoseconds(1)},
                        Case{2.0000000019, std::chrono::nanoseconds(2000000001)}}) {
    auto [api, err] = New({.BaseURL = "http://h", .Timeout = c.seconds}, nullptr);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(api->Config.Timeout, c.seconds);
    EXPECT_EQ(api->HttpClient.timeout, c.limit) << c.seconds;
  }
}

// Tests both sides of each limit: -1 and 5 lie just outside the levels, 0 and 4 are the first and
// last accepted.
TEST(NewTest, RejectsVerboseOutsideTheDumpLevels) {
  for (int verbose : {-1, 5}) {
    auto [api, err] = New({.BaseURL = "http://h", .Verbose = verbose}, nullptr);
    EXPECT_EQ(api, nullptr);
    EXPECT_EQ(err.Error(), "verbose value is out of range") << verbose;
  }
  for (int verbose : {0, 4}) {
    EXPECT_FALSE(New({.BaseURL = "http://h", .Verbose = verbose}, nullptr).second) << verbose;
  }
}

TEST(NewTest, UsesTheBaseURLUnchangedAndReturnsParseErrors) {
  auto [api, err] = New({.BaseURL = "http://h/"}, nullptr);
  ASSERT_FALSE(err);
  // The suffix is appended as it is, so a base URL ending in a slash yields a double slash.
  EXPECT_EQ(api->URL.String(), "http://h//api/v2/");

  auto [bad, bad_err] = New({.BaseURL = "http://h:port"}, nullptr);
  EXPECT_EQ(bad, nullptr);
  // The message quotes the address with the suffix already added, since parsing happens after the
  // two are joined.
  EXPECT_EQ(bad_err.Error(), "parse \"http://h:port/api/v2/\": invalid port \":port\" after host");
}

TEST(NewTest, UsesTheGivenTransportAndLogger) {
  auto transport = platform::http::NewTransport({});
  auto logger = std::make_shared<vx::logger>();
  auto [api, err] = NewWithLogger({.BaseURL = "http://h"}, transport, logger);
  ASSERT_FALSE(err);
  // Comparing shared pointers compares addresses, so the client must hold these very objects and
  // not copies or wrappers.
  EXPECT_EQ(api->HttpClient.transport, transport);
  EXPECT_EQ(api->Logger, logger);
}

TEST(PreferHeaderTest, MapsEachValueAndRejectsOthers) {
  EXPECT_THAT(preferHeader(PreferMinimal).first["Prefer"], ElementsAre("return=minimal"));
  EXPECT_THAT(preferHeader(PreferRepresentation).first["Prefer"],
              ElementsAre("return=representation"));
  // The enumeration has int as its fixed underlying type, so casting 2 is well defined and reaches
  // the error return.
  EXPECT_EQ(preferHeader(static_cast<PreferReturn>(2)).second.Error(),
            "invalid PreferReturn value 2");
}

// Values of different types go into one call: they are joined by single spaces, an error appears
// as its text, and a newline ends the line.
TEST(LoggerTest, DefaultWriterPrintsOneLineToStandardOutput) {
  platform::CapturedStdio io;
  vx::logger log;
  log.Info({"token", 3, platform::error::New("bad")});
  EXPECT_EQ(io.out(), "token 3 bad\n");
}

}  // namespace
}  // namespace vx
