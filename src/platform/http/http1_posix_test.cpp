/*
 * Checks the HTTP/1.1 text layer without a network: matching a host against a proxy exemption
 * list, writing a request's head, and parsing answers. The parser tests go through ReadAnswer,
 * which feeds a string to a ResponseReader piece by piece and runs ReadHead before ReadBody, as
 * the socket transport does. One table holds answers that parse, the other holds broken ones with
 * the exact error text and whether the failure counts as a body error.
 */
#include "platform/http/http1.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(NoProxyTest, MatchesHostsDomainsAndNetworks) {
  struct Case {
    std::string list, host;
    bool want;
  };
  // A listed domain covers itself and its subdomains, compared without case and at a dot, so
  // "badexample.com" does not match "example.com". Commas and blanks both separate entries, and
  // "*" works alone but not as a prefix.
  for (const Case& c : std::vector<Case>{
           {"*", "vornix.example", true},
           {"", "vornix.example", false},
           {"example.com", "example.com", true},
           {"example.com", "api.EXAMPLE.com", true},
           {".example.com", "api.example.com", true},
           {".example.com", "example.com", true},
           {"example.com", "badexample.com", false},
           {"other.org, example.com", "api.example.com", true},
           {"other.org example.com", "example.com", true},
           {"10.0.0.0/8", "10.1.2.3", true},
           {"10.0.0.0/8", "11.1.2.3", false},
           {"192.168.1.7", "192.168.1.7", true},
           {"[::1]", "::1", true},
           {"*.example.com", "api.example.com", false},
       }) {
    EXPECT_EQ(NoProxyMatches(c.list, c.host), c.want) << c.list << " / " << c.host;
  }
}

TEST(RequestHeadTest, CarriesOnlyWhatTheRequestHas) {
  auto [request, err] = NewRequest("POST", "https://127.0.0.1:8443/identity/token?x=1", "a=1");
  ASSERT_FALSE(err);
  request.header["Authorization"] = {"Basic Og=="};
  request.header["meridex-instance"] = {""};
  // An empty value still gets its line, without a blank after the colon. The length 3 is that of
  // the body "a=1".
  EXPECT_EQ(RequestHead(request, RequestTarget(request.url), true, ""),
            "POST /identity/token?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n"
            "Authorization: Basic Og==\r\nmeridex-instance:\r\nContent-Length: 3\r\n"
            "Connection: close\r\n\r\n");
  auto [get, get_err] = NewRequest("GET", "http://h", "");
  // An empty path is sent as "/", and a GET without a body gets no Content-Length.
  EXPECT_EQ(RequestHead(get, RequestTarget(get.url), false, ""), "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
}

// Reads `stream` a few bytes at a time, as a socket might hand it over.
Result<Response> ReadAnswer(const std::string& stream, const std::string& method = "GET") {
  size_t at = 0;
  ResponseReader reader([&](char* data, size_t size) -> Result<size_t> {
    // Seven-byte pieces split status lines, header names and chunk sizes across reads. Streams
    // over 100000 bytes fill the whole buffer instead, since 8 MiB in sevens would take over a
    // million calls.
    size_t piece = stream.size() > 100000 ? size : 7;
    // Once the stream is used up this is 0 without an error, which is how the reader learns of the
    // end.
    size_t n = std::min<size_t>({size, piece, stream.size() - at});
    std::copy_n(stream.data() + at, n, data);
    at += n;
    return {n, nullptr};
  });
  Response response;
  if (error err = reader.ReadHead(&response)) return {response, err};
  return {response, reader.ReadBody(method, &response)};
}

TEST(ResponseReaderTest, ReadsTheBodyTheHeadAnnounces) {
  struct Case {
    std::string stream, method, status, body;
  };
  // In order: bytes past the length are left alone, chunk extensions and trailers are dropped, a
  // missing length means reading to the end, an interim 100 is skipped, and 204 and HEAD have no
  // body whatever length is announced.
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello+extra", "GET", "200 OK", "hello"},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n"
            "Trailer: 1\r\n\r\n",
            "GET", "200 OK", "hello"},
           {"HTTP/1.1 200 OK\r\n\r\nto the end", "GET", "200 OK", "to the end"},
           {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", "POST",
            "201 Created", "ok"},
           {"HTTP/1.1 204 No Content\r\n\r\n", "DELETE", "204 No Content", ""},
           {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "HEAD", "200 OK", ""},
       }) {
    auto [response, err] = ReadAnswer(c.stream, c.method);
    EXPECT_FALSE(err) << err.Error() << " in " << c.stream;
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
  // The sum holds whether the two spellings share one entry or keep one each; what matters is that
  // neither value is lost.
  auto [response, err] = ReadAnswer("HTTP/1.1 200 OK\r\nX-Two: 1\r\nx-two:  2 \r\n\r\n");
  EXPECT_EQ(response.header.Get("X-Two"), "1");
  EXPECT_EQ(response.header["X-Two"].size() + response.header["x-two"].size(), 2u);
}

TEST(ResponseReaderTest, FailuresSayWhereTheAnswerBroke) {
  struct Case {
    std::string stream, want;
    bool body_error;
  };
  // No blank line ever comes, so the size limit has to end the read.
  std::string big_head = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(kMaxResponseHead + 1, 'a');
  // 8388609 is 8 MiB plus one; that answer carries no body bytes, so the announced length alone
  // must be refused.
  for (const Case& c : std::vector<Case>{
           {"", "EOF", false},
           {"HTTP/1.1 200 OK\r\nContent-", "unexpected EOF", false},
           {"SSH-2.0-x\r\n\r\n", "malformed HTTP response \"SSH-2.0-x\"", false},
           {big_head, "response header too large", false},
           {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "unexpected EOF", true},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "unexpected EOF", true},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "malformed chunked encoding",
            true},
           {"HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\n", "response body too large (over 8 MiB)",
            true},
           {"HTTP/1.1 200 OK\r\n\r\n" + std::string(kMaxResponseBody + 1, 'a'),
            "response body too large (over 8 MiB)", true},
       }) {
    auto [response, err] = ReadAnswer(c.stream);
    EXPECT_EQ(err.Error(), c.want) << c.stream.substr(0, 60);
    // The error's type tells a caller whether a head was received before the failure.
    EXPECT_EQ(err.As<BodyReadError>() != nullptr, c.body_error) << c.want;
  }
}

}  // namespace
}  // namespace platform::http
