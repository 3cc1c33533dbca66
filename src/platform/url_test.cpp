#include "platform/url.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(URLTest, PathEscapeKeepsOnlySegmentBytes) {
  struct Case {
    std::string in, want;
  };
  // The fourth and fifth rows hold bytes that would end or split a segment, or that the segment
  // rules do not keep. "é" is two bytes in UTF-8 and so becomes two escapes.
  for (const Case& c : std::vector<Case>{
           {"abcXYZ019-_.~", "abcXYZ019-_.~"},
           {"$&+:=@", "$&+:=@"},
           {"a b", "a%20b"},
           {"a/b?c#d%e", "a%2Fb%3Fc%23d%25e"},
           {";,!'()*\"<>[]{}|\\^`", "%3B%2C%21%27%28%29%2A%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"},
           {"é", "%C3%A9"},
           {"..", ".."},
       }) {
    EXPECT_EQ(PathEscape(c.in), c.want) << c.in;
  }
}

TEST(URLTest, QueryEscapeUsesPlusForBlank) {
  EXPECT_EQ(QueryEscape("a b&c=d/e~f_g-h.i"), "a+b%26c%3Dd%2Fe~f_g-h.i");
  // These bytes stay plain in PathEscape but not here, which shows the difference between the two
  // sets.
  EXPECT_EQ(QueryEscape("$+:@"), "%24%2B%3A%40");
}

TEST(URLTest, EncodeValuesSortsNamesAndKeepsValueOrder) {
  // The names are given out of order on purpose. "A" comes out first because capitals precede
  // small letters in byte order, and "none" disappears because its list is empty.
  Values values{
      {"limit", {"200"}}, {"b", {"x y", "z&"}}, {"offset", {"0"}}, {"A", {"1"}}, {"none", {}}};
  EXPECT_EQ(EncodeValues(values), "A=1&b=x+y&b=z%26&limit=200&offset=0");
  EXPECT_EQ(EncodeValues({}), "");
}

TEST(URLTest, ParseQuerySkipsMalformedPairs) {
  // The empty pair, the bad escape and the pair with a semicolon are dropped without stopping the
  // parse. "flag" is kept with an empty value, and the two values of "a" stay in their order.
  Values got = ParseQuery("b=2&a=1&a=0&&bad=%zz&semi=1;x=2&flag&sp=x+y%21");
  Values want{{"a", {"1", "0"}}, {"b", {"2"}}, {"flag", {""}}, {"sp", {"x y!"}}};
  EXPECT_EQ(got, want);
}

TEST(URLTest, ParseSplitsTheParts) {
  auto [url, err] = ParseURL("HTTPS://user:pw@h.example:8443/a%2Fb/c%20d?x=1&y=2#frag%20x");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.user, "user:pw");
  EXPECT_EQ(url.host, "h.example:8443");
  // The decoded path no longer shows which slash was escaped; raw_path on the next line still
  // does.
  EXPECT_EQ(url.path, "/a/b/c d");
  EXPECT_EQ(url.raw_path, "/a%2Fb/c%20d");
  EXPECT_EQ(url.EscapedPath(), "/a%2Fb/c%20d");
  EXPECT_EQ(url.raw_query, "x=1&y=2");
  EXPECT_EQ(url.fragment, "frag x");
  EXPECT_EQ(url.String(), "https://user:pw@h.example:8443/a%2Fb/c%20d?x=1&y=2#frag%20x");

  // A kept escaped form that is not itself valid falls back to the default escaping.
  auto [blank, err2] = ParseURL("http://h/a%2Fb c");
  ASSERT_FALSE(err2);
  // The raw blank makes ValidEncoded refuse raw_path, so the path is escaped afresh from "/a/b c"
  // and the escaped slash becomes a plain one.
  EXPECT_EQ(blank.String(), "http://h/a/b%20c");
}

TEST(URLTest, StringForms) {
  struct Case {
    std::string in, want;
  };
  // In "//@//", the authority is only "@", which leaves user and host empty and the path "//".
  // Written plainly, that would read as an authority again, so "/%2F" is expected.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"keys/abc", "keys/abc"},
           {"/only/path", "/only/path"},
           {"http://h", "http://h"},
           {"http://h/", "http://h/"},
           {"http://h?", "http://h?"},
           {"mailto:a@b", "mailto:a@b"},
           {"http://[::1]:80/x", "http://[::1]:80/x"},
           {"http://h:99999/", "http://h:99999/"},
           {"http://h/a b", "http://h/a%20b"},
           {"./a:b", "./a:b"},
           {"//[fe80::1%25en0]", "//[fe80::1%25en0]"},
           // A raw non-ASCII zone byte is written escaped, and that parses too.
           {"//[%25\x98]", "//[%25%98]"},
           {"//[%25%98]", "//[%25%98]"},
           // A path that would read as an authority keeps its second slash escaped.
           {"//@//@h:/u\xd6", "/%2F@h:/u%D6"},
           {"//@//", "/%2F"},
           {"////x", "////x"},
       }) {
    auto [url, err] = ParseURL(c.in);
    ASSERT_FALSE(err) << c.in << ": " << err.Error();
    EXPECT_EQ(url.String(), c.want) << c.in;
    // The text form must be stable: parsing it again and writing it once more has to give the same
    // string.
    auto [again, again_err] = ParseURL(url.String());
    ASSERT_FALSE(again_err) << c.in << ": " << again_err.Error();
    EXPECT_EQ(again.String(), c.want) << c.in;
  }
}

TEST(URLTest, ParseErrors) {
  struct Case {
    std::string in, want;
  };
  // An empty expected text means the parse succeeds. "a:b/c:d" does, because "a" is its scheme and
  // the rest is opaque.
  for (const Case& c : std::vector<Case>{
           {"http://h/\x01", "parse \"http://h/\\x01\": net/url: invalid control character in URL"},
           {"http://h/\x7f", "parse \"http://h/\\x7f\": net/url: invalid control character in URL"},
           {"http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
           {"http://h/%4", "parse \"http://h/%4\": invalid URL escape \"%4\""},
           {"http://h:port/", "parse \"http://h:port/\": invalid port \":port\" after host"},
           {":foo", "parse \":foo\": missing protocol scheme"},
           {"a:b/c:d", ""},
           {"1a:b", "parse \"1a:b\": first path segment in URL cannot contain colon"},
           {"http://[::1/", "parse \"http://[::1/\": missing ']' in host"},
           {"http://h/#%zz", "parse \"http://h/#%zz\": invalid URL escape \"%zz\""},
           {"http://a b/", "parse \"http://a b/\": invalid character \" \" in host name"},
           {"//[%25%3F]", "parse \"//[%25%3F]\": invalid URL escape \"%3F\""},
       }) {
    auto [url, err] = ParseURL(c.in);
    // The whole message is compared, including how the input is quoted, so a change of wording in
    // url.cpp fails here.
    EXPECT_EQ(err.Error(), c.want) << c.in;
  }
}

TEST(URLTest, ResolveReference) {
  struct Case {
    std::string base, ref, want;
  };
  // The row with "../../../x" goes up further than the base has segments and stops at the root.
  // The one with "//api" shows that an empty segment in the base is kept.
  for (const Case& c : std::vector<Case>{
           {"https://h.example/api/v2/", "keys", "https://h.example/api/v2/keys"},
           {"https://h.example/api/v2/", "keys/a%2Fb%3F", "https://h.example/api/v2/keys/a%2Fb%3F"},
           {"https://h.example/api/v2/", "/abs", "https://h.example/abs"},
           {"https://h.example/api/v2/", "../x", "https://h.example/api/x"},
           {"https://h.example/api/v2/", "keys/..", "https://h.example/api/v2/"},
           {"https://h.example/api/v2/", "keys/.", "https://h.example/api/v2/keys/"},
           {"https://h.example/api/v2/", "../../../x", "https://h.example/x"},
           {"https://h.example/api/v2/", "//other/p", "https://other/p"},
           {"https://h.example/api/v2/", "keys?x=1", "https://h.example/api/v2/keys?x=1"},
           {"https://h.example/api/v2/?q=1", "", "https://h.example/api/v2/?q=1"},
           {"https://h.example/api/v2/", "http://x/a/./b/../c", "http://x/a/c"},
           {"https://h//api/v2/", "keys", "https://h//api/v2/keys"},
           {"https://h.example/api/v2/", "keys/a%20b", "https://h.example/api/v2/keys/a%20b"},
       }) {
    auto [base, err1] = ParseURL(c.base);
    auto [ref, err2] = ParseURL(c.ref);
    ASSERT_FALSE(err1 || err2) << c.base << " " << c.ref;
    EXPECT_EQ(base.ResolveReference(ref).String(), c.want) << c.base << " + " << c.ref;
  }
}

TEST(URLTest, EscapedSegmentSurvivesResolution) {
  auto [base, err1] = ParseURL("https://h.example/api/v2/");
  // PathEscape turns the text into the single segment "a%2F..%2Fb%3Fc", so its ".." is not a
  // segment of its own and is not merged.
  auto [ref, err2] = ParseURL("keys/" + PathEscape("a/../b?c"));
  ASSERT_FALSE(err1 || err2);
  URL url = base.ResolveReference(ref);
  // The decoded path looks as if it had dot segments and a query, so code that needs the real
  // segments must use the escaped form.
  EXPECT_EQ(url.path, "/api/v2/keys/a/../b?c");
  EXPECT_EQ(url.String(), "https://h.example/api/v2/keys/a%2F..%2Fb%3Fc");
}

TEST(URLTest, UserinfoIsDecodedAndItsPasswordNeverQuoted) {
  auto [url, err] = ParseURL("http://us%65r:p%40ss%3Aw@proxy.example:3128");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(url.Username(), "user");
  EXPECT_EQ(url.Password(), "p@ss:w");
  EXPECT_EQ(ParseURL("http://ann@h").first.Password(), "");

  struct Case {
    std::string text, want;
  };
  for (const Case& c : std::vector<Case>{
           {"http://user:pa ss@proxy:3128/x", "http://user:***@proxy:3128/x"},
           {"http://user:p@ss@proxy", "http://user:***@proxy"},
           {"http://user@proxy", "http://user@proxy"},
           {"https://h.example:8443/a@b", "https://h.example:8443/a@b"},
           {"no scheme:here", "no scheme:here"},
       }) {
    EXPECT_EQ(RedactUserinfo(c.text), c.want);
  }
  EXPECT_EQ(ParseURL("http://user:pa ss@proxy:3128").second.Error(),
            "parse \"http://user:***@proxy:3128\": net/url: invalid userinfo");
}

}  // namespace
}  // namespace platform
