/*
 * Checks IsLoopback against spellings of local addresses and near misses, and CheckHeader against
 * headers that must pass or fail with an exact text.
 */
#include "platform/http/host_rules.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(HostRulesTest, OnlyLoopbackAddressesAreLoopback) {
  struct Case {
    const char* host;
    bool want;
  };
  // The false cases include names that begin like an address, an address with a leading zero, and
  // neighbours just outside the loopback ranges.
  for (const Case& c :
       {Case{"localhost", true}, Case{"LocalHost", true}, Case{"127.0.0.1", true},
        Case{"127.255.3.4", true}, Case{"::1", true}, Case{"0:0::1", true},
        Case{"::ffff:127.0.0.2", true}, Case{"::1%lo", true}, Case{"127.invalid", false},
        Case{"127.0.0.1.invalid", false}, Case{"127.0.0.01", false}, Case{"128.0.0.1", false},
        Case{"::2", false}, Case{"localhost.example", false}, Case{"", false}}) {
    EXPECT_EQ(IsLoopback(c.host), c.want) << c.host;
  }
}

TEST(HostRulesTest, HeadersThatWouldNotStayOneLineAreRefused) {
  auto one = [](const std::string& name, const std::string& value) {
    Header header;
    // Written through the map, so CheckHeader sees the name exactly as given.
    header[name] = {value};
    return CheckHeader(header);
  };
  EXPECT_FALSE(one("X-Ok", "a\tb"));
  EXPECT_FALSE(one("X-Empty", ""));
  EXPECT_EQ(one("Bad Name", "v").Error(), "net/http: invalid header field name \"Bad Name\"");
  // The value, which may be a secret, stays out of the text.
  EXPECT_EQ(one("Authorization", "Bearer x\r\nX-Evil: 1").Error(),
            "net/http: invalid header field value for \"Authorization\"");
}

}  // namespace
}  // namespace platform::http
