/*
 * Pins down how header names are rewritten, how Header's operations mix with direct map access,
 * and how NewRequest fills in or refuses its arguments, comparing keys and error texts in full.
 */
#include <gtest/gtest.h>

#include "platform/http/http.h"

namespace platform::http {
namespace {

TEST(HeaderTest, CanonicalHeaderKey) {
  struct Case {
    std::string in, want;
  };
  // The dash cases show that a letter right after any '-' is capitalised, and the last three that
  // a name which is not a token, the empty one included, comes back unchanged.
  for (const Case& c : std::vector<Case>{
           {"meridex-instance", "Meridex-Instance"},
           {"CONTENT-TYPE", "Content-Type"},
           {"x_y-z", "X_y-Z"},
           {"accept", "Accept"},
           {"-a--b", "-A--B"},
           {"with blank", "with blank"},
           {"bad\xff", "bad\xff"},
           {"", ""},
       }) {
    EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
  }
}

TEST(HeaderTest, OperationsUseTheCanonicalName) {
  Header header;
  header.Add("x-thing", "1");
  header.Add("X-THING", "2");
  // Bypasses the canonical form, so the key stays "accept" and does not become "Accept".
  header["accept"] = {"stored as written"};
  EXPECT_EQ(header.at("X-Thing"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(header.Get("x-thing"), "1");
  // A name stored as written is still found by Get.
  EXPECT_EQ(header.Get("accept"), "stored as written");
  header.Set("x-thing", "3");
  EXPECT_EQ(header.at("X-Thing"), (std::vector<std::string>{"3"}));
  header.Del("X-thing");
  EXPECT_EQ(header.Get("X-Thing"), "");
  EXPECT_EQ(header.count("accept"), 1u);
}

TEST(HeaderTest, NewRequestChecksMethodAndURL) {
  auto [request, err] = NewRequest("", "http://h/p?q=1", "body");
  // Ends the test on failure, as the checks below read the request.
  ASSERT_FALSE(err);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url.String(), "http://h/p?q=1");
  EXPECT_EQ(request.body, "body");
  EXPECT_EQ(NewRequest("BAD METHOD", "http://h/", "").second.Error(),
            "net/http: invalid method \"BAD METHOD\"");
  EXPECT_EQ(NewRequest("GET", "http://h/%zz", "").second.Error(),
            "parse \"http://h/%zz\": invalid URL escape \"%zz\"");
}

}  // namespace
}  // namespace platform::http
