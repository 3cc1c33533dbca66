#include "platform/http/http1.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(RequestHeadTest, CarriesOnlyWhatTheRequestHas) {
  auto [request, err] = NewRequest("POST", "https://127.0.0.1:8443/identity/token?x=1", "a=1");
  ASSERT_FALSE(err);
  request.header["Authorization"] = {"Basic Og=="};
  request.header["meridex-instance"] = {""};
  EXPECT_EQ(RequestHead(request, RequestTarget(request.url), true, ""),
            "POST /identity/token?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n"
            "Authorization: Basic Og==\r\nmeridex-instance:\r\nContent-Length: 3\r\n"
            "Connection: close\r\n\r\n");
  auto [get, get_err] = NewRequest("GET", "http://h", "");
  EXPECT_EQ(RequestHead(get, RequestTarget(get.url), false, ""),
            "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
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
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello+extra", "GET", "200 OK", "hello"},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n"
            "Trailer: 1\r\n\r\n",
            "GET", "200 OK", "hello"},
           {"HTTP/1.1 200 OK\r\n\r\nto the end", "GET", "200 OK", "to the end"},
           {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
            "POST", "201 Created", "ok"},
           {"HTTP/1.1 204 No Content\r\n\r\n", "DELETE", "204 No Content", ""},
           {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "HEAD", "200 OK", ""},
       }) {
    auto [response, err] = ReadAnswer(c.stream, c.method);
    EXPECT_FALSE(err) << err.Error() << " in " << c.stream;
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
  auto [response, err] = ReadAnswer("HTTP/1.1 200 OK\r\nX-Two: 1\r\nx-two:  2 \r\n\r\n");
  EXPECT_EQ(response.header.Get("X-Two"), "1");
  EXPECT_EQ(response.header["X-Two"].size() + response.header["x-two"].size(), 2u);
}

TEST(ResponseReaderTest, LinesMayEndInABareLF) {
  for (const std::string& stream : {
           std::string("HTTP/1.1 200 OK\nContent-Length: 5\n\nhello"),
           std::string("HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\n"
                       "\r\n3\nhel\n2;x\r\nlo\r\n0\nT: 1\n\n"),
           std::string("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n"),
       }) {
    auto [response, err] = ReadAnswer(stream);
    EXPECT_FALSE(err) << err.Error() << " in " << stream;
    EXPECT_EQ(response.body, "hello") << stream;
  }
}

// Framing is taken only when it is unambiguous: one length (repeated only
// with its value), or chunked as the one transfer coding, which wins over
// any length.
TEST(ResponseReaderTest, FramingMustBeUnambiguous) {
  struct Case {
    std::string head, want_err, want_body;
  };
  const std::string chunks = "2\r\nok\r\n0\r\n\r\n";
  for (const Case& c : std::vector<Case>{
           {"Content-Length: 2\r\nContent-Length: 2", "", "ok"},
           {"Content-Length: 2, 2", "", "ok"},
           {"Content-Length: 2\r\nContent-Length: 3",
            "http: message cannot contain multiple Content-Length headers; got [\"2\" \"3\"]", ""},
           {"Content-Length: +2", "bad Content-Length \"+2\"", ""},
           {"Content-Length: ", "bad Content-Length \"\"", ""},
           {"Transfer-Encoding: chunked\r\nContent-Length: 99", "", "ok"},
           {"Transfer-Encoding: Chunked", "", "ok"},
           {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked",
            "unsupported transfer encoding: \"gzip, chunked\"", ""},
           {"Transfer-Encoding: chunked, gzip", "unsupported transfer encoding: \"chunked, gzip\"",
            ""},
           {"Transfer-Encoding: xchunked", "unsupported transfer encoding: \"xchunked\"", ""},
           {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked",
            "unsupported transfer encoding: \"chunked, chunked\"", ""},
       }) {
    std::string body = c.head.find("hunked") != std::string::npos ? chunks : "okay";
    auto [response, err] = ReadAnswer("HTTP/1.1 200 OK\r\n" + c.head + "\r\n\r\n" + body);
    EXPECT_EQ(err.Error(), c.want_err) << c.head;
    if (!err) {
      EXPECT_EQ(response.body, c.want_body) << c.head;
    }
    // A framing fault is found in the head, before any body is read.
    EXPECT_EQ(err.As<BodyReadError>(), nullptr) << c.head;
  }
}

TEST(ResponseReaderTest, StatusLinesNeedAThreeDigitCode) {
  for (const char* code : {"0", "000", "1", "20", "099", "1000", "2x0", ""}) {
    std::string line = std::string("HTTP/1.1 ") + code + " OK";
    auto [response, err] = ReadAnswer(line + "\r\n\r\n");
    EXPECT_NE(err.Error().find("malformed HTTP status code"), std::string::npos) << code;
    EXPECT_NE(err.Error().find("\"" + line + "\""), std::string::npos) << err.Error();
  }
  EXPECT_EQ(ReadAnswer("HTTP/x 200 OK\r\n\r\n").second.Error(),
            "malformed HTTP version \"HTTP/x\" in \"HTTP/x 200 OK\"");
  auto [response, err] = ReadAnswer("HTTP/1.1 599\r\nContent-Length: 0\r\n\r\n");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(response.status_code, 599);
}

// However an answer is framed, the reader keeps only a bounded part of it,
// and a server cannot make it read without end.
TEST(ResponseReaderTest, MemoryAndBytesReadAreBounded) {
  struct Case {
    std::string stream, want;
  };
  std::string tiny_chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 400000; ++i) tiny_chunks += "1;ext=" + std::string(40, 'e') + "\r\nx\r\n";
  std::string interim;
  for (int i = 0; i < 6; ++i) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  std::string trailers = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n";
  for (int i = 0; i < 3000; ++i) trailers += "T: " + std::string(60, 't') + "\r\n";
  for (const Case& c : std::vector<Case>{
           {tiny_chunks, "response too large (over 17 MiB with its framing)"},
           {interim + "HTTP/1.1 200 OK\r\n\r\n", "net/http: too many 1xx informational responses"},
           {trailers + "\r\n", "response trailer too large"},
       }) {
    size_t at = 0;
    ResponseReader reader([&](char* data, size_t size) -> Result<size_t> {
      size_t n = std::min(size, c.stream.size() - at);
      std::copy_n(c.stream.data() + at, n, data);
      at += n;
      return {n, nullptr};
    });
    Response response;
    error err = reader.ReadHead(&response);
    if (!err) err = reader.ReadBody("GET", &response);
    EXPECT_EQ(err.Error(), c.want);
    EXPECT_LT(reader.peak_buffer(), size_t{1} << 20) << c.want;
  }
}

TEST(ConnectAnswerTest, TakesOnlyA2xxHeadAndNotAByteMore) {
  struct Case {
    std::string stream, want;
  };
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 200 Connection established\r\n\r\nTLS", ""},
           {"HTTP/1.0 200 OK\nVia: x\n\nTLS", ""},
           {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
            "CONNECT tunnel failed, response 407"},
           {"HTTP/1.1 20 OK\r\n\r\n",
            "proxyconnect tcp: malformed HTTP status code \"20\" in \"HTTP/1.1 20 OK\""},
           {"HTTP/1.1 200 OK\r\n", "proxyconnect tcp: EOF"},
           {"HTTP/1.1 200 OK\r\nX: " + std::string(kMaxResponseHead, 'x'),
            "proxyconnect tcp: response header too large"},
       }) {
    size_t at = 0;
    error err = ReadConnectAnswer([&](char* data, size_t size) -> Result<size_t> {
      size_t n = std::min(size, c.stream.size() - at);
      std::copy_n(c.stream.data() + at, n, data);
      at += n;
      return {n, nullptr};
    });
    EXPECT_EQ(err.Error(), c.want) << c.stream.substr(0, 40);
    if (!err) {
      EXPECT_EQ(c.stream.substr(at), "TLS");
    }
  }
}

TEST(ResponseReaderTest, FailuresSayWhereTheAnswerBroke) {
  struct Case {
    std::string stream, want;
    bool body_error;
  };
  std::string big_head = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(kMaxResponseHead + 1, 'a');
  for (const Case& c : std::vector<Case>{
           {"", "EOF", false},
           {"HTTP/1.1 200 OK\r\nContent-", "unexpected EOF", false},
           {"SSH-2.0-x\r\n\r\n", "malformed HTTP response \"SSH-2.0-x\"", false},
           {big_head, "response header too large", false},
           {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "unexpected EOF", true},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "unexpected EOF", true},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
            "malformed chunked encoding", true},
           {"HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\n",
            "response body too large (over 8 MiB)", true},
           {"HTTP/1.1 200 OK\r\n\r\n" + std::string(kMaxResponseBody + 1, 'a'),
            "response body too large (over 8 MiB)", true},
       }) {
    auto [response, err] = ReadAnswer(c.stream);
    EXPECT_EQ(err.Error(), c.want) << c.stream.substr(0, 60);
    EXPECT_EQ(err.As<BodyReadError>() != nullptr, c.body_error) << c.want;
  }
}

}  // namespace
}  // namespace platform::http
