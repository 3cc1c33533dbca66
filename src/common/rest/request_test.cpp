/*
 * Builds requests through the chained builder and compares what Build returns, a request paired
 * with an error, with exact URLs, headers and body text. Nothing is sent over a network. The form,
 * custom and multipart bodies have separate tests, since the kind of body also decides what
 * Content-Type the request gets. The failure cases look at the error half of the pair alone and
 * pin its full text.
 */
#include "common/rest/request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace rest {
namespace {

TEST(RequestTest, BuilderQueryValuesFollowTheURLsOwn) {
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> query;
    std::string want;
  };
  // In the first case the merged query is written with its names sorted, so a comes before b,
  // while the values of a keep their order: 1 and 0 from the URL, then the builder's "x y" with
  // its blank as a plus.
  for (const Case& c : std::vector<Case>{
           {"http://h/p?b=2&a=1&a=0", {{"a", "x y"}}, "http://h/p?a=1&a=0&a=x+y&b=2"},
           {"http://h/p", {{"limit", "200"}, {"offset", "0"}}, "http://h/p?limit=200&offset=0"},
           // Without builder values the URL text is used unchanged.
           {"http://h/p?b=2&a=1", {}, "http://h/p?b=2&a=1"},
       }) {
    Request request("GET", c.url);
    for (const auto& [name, value] : c.query) request.Query(name, value);
    auto [built, err] = request.Build();
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(built.url.String(), c.want);
  }
  // The constructor and Query report no errors, so a URL with a broken escape is accepted here and
  // fails in Build.
  Request bad("GET", "http://h/%zz");
  bad.Query("a", "1");
  EXPECT_EQ(bad.Build().second.Error(), "parse \"http://h/%zz\": invalid URL escape \"%zz\"");
}

TEST(RequestTest, FormBodySetsItsContentType) {
  Request request("POST", "http://h/token");
  request.Field("grant_type", "refresh_token").Field("b", "x y&").Add("x-thing", "1");
  auto [built, err] = request.Build();
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(built.method, "POST");
  // Fields are written sorted by name, so b comes first although it was added second.
  EXPECT_EQ(built.body, "b=x+y%26&grant_type=refresh_token");
  EXPECT_EQ(built.header.Get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(built.header.Get("X-Thing"), "1");
}

TEST(RequestTest, CustomBodies) {
  platform::json::Record record;
  // The record keeps the order of insertion, so b must stay ahead of a in the JSON text.
  record["b"] = 1;
  record["a"] = "<x>";
  struct Case {
    std::string name;
    Body body;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"none", std::monostate(), ""},
           {"bytes", std::string("raw\x01"), "raw\x01"},
           {"stream", std::shared_ptr<std::istream>(new std::istringstream("streamed")),
            "streamed"},
           {"record", record, "{\"b\":1,\"a\":\"\\u003cx\\u003e\"}"},
       }) {
    Request request("PUT", "http://h/");
    auto [built, err] = request.Body(c.body).Build();
    ASSERT_FALSE(err) << c.name << ": " << err.Error();
    EXPECT_EQ(built.body, c.want) << c.name;
    // A custom body sets no Content-Type, not even for JSON; a caller who needs one has to add the
    // header.
    EXPECT_EQ(built.header.Get("Content-Type"), "") << c.name;
  }
  platform::json::Record bad;
  // JSON has no form for NaN, so serialising the record fails.
  bad["x"] = std::nan("");
  EXPECT_EQ(Request("PUT", "http://h/").Body(bad).Build().second.Error(),
            "Invalid JSON request: json: unsupported value: NaN");
}

TEST(RequestTest, MultipartBodyEscapesNamesAndPutsFilesFirst) {
  Request request("POST", "http://h/upload");
  // The note is added before the files but is expected after them. The two files share one field
  // name and keep the order in which they were added.
  request.Field("note", "hello")
      .File("up\"load", {"a\"b\\c.txt", std::make_shared<std::istringstream>("content"), ""})
      .File("up\"load",
            {"typed.json", std::make_shared<std::istringstream>("{}"), "application/json"});
  auto [built, err] = request.Build();
  ASSERT_FALSE(err) << err.Error();
  std::string type = built.header.Get("Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  // The expected body is put together around the boundary announced in the header, so the test
  // also shows that header and body agree on it.
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(built.body,
            "--" + boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"up\\\"load\"; "
                "filename=\"a\\\"b\\\\c.txt\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n"
                "content\r\n--" +
                boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"up\\\"load\"; filename=\"typed.json\"\r\n"
                "Content-Type: application/json\r\n\r\n"
                "{}\r\n--" +
                boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
                "hello\r\n--" +
                boundary + "--\r\n");
}

TEST(RequestTest, InvalidMethodFailsTheBuild) {
  EXPECT_EQ(Request("BAD METHOD", "http://h/").Build().second.Error(),
            "net/http: invalid method \"BAD METHOD\"");
}

}  // namespace
}  // namespace rest
