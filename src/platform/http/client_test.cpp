#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/http/http.h"
#include "platform/http/loopback_server.h"
#include "platform/os.h"

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Request MakeRequest(const std::string& method, const std::string& url, std::string body = "") {
  auto [request, err] = NewRequest(method, url, std::move(body));
  EXPECT_FALSE(err) << err.Error();
  return request;
}

// What the server saw of the last request.
struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
};

class ClientTest : public testing::Test {
 protected:
  void SetUp() override {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = {req.method, req.target, req.body, req.headers};
      res.status = 201;
      res.set_header("x-answer", "yes");
      res.set_content("{\"ok\":true}", "application/json");
    };
    server_.server().Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record);
    base_ = server_.Start();
  }

  LoopbackServer server_;
  std::string base_;
  Seen seen_;
  Client client_{NewTransport({.disable_keep_alives = true,
                               .max_idle_conns_per_host = -1,
                               .proxy_from_environment = false}),
                 seconds(30)};
};

TEST_F(ClientTest, SendsTheRequestAsBuiltAndReadsTheAnswer) {
  Request request = MakeRequest("GET", base_ + "/api/v2/keys/a%2F..%2Fb?limit=200");
  request.header["meridex-instance"] = {"inst"};
  request.header["accept"] = {"application/vnd.zephra.collection+json"};
  auto [response, err] = client_.Do(request);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.status_code, 201);
  EXPECT_EQ(response.status, "201 Created");
  EXPECT_EQ(response.header.Get("X-Answer"), "yes");
  EXPECT_EQ(response.header.Get("content-type"), "application/json");
  EXPECT_EQ(response.body, "{\"ok\":true}");

  EXPECT_EQ(seen_.method, "GET");
  // Escaped segments and dot segments are not normalised on the way.
  EXPECT_EQ(seen_.target, "/api/v2/keys/a%2F..%2Fb?limit=200");
  ASSERT_EQ(seen_.headers.count("meridex-instance"), 1u);
  EXPECT_EQ(seen_.headers.find("meridex-instance")->first, "meridex-instance");
  EXPECT_EQ(seen_.headers.find("meridex-instance")->second, "inst");
  ASSERT_EQ(seen_.headers.count("Accept"), 1u);
  EXPECT_EQ(seen_.headers.find("Accept")->second, "application/vnd.zephra.collection+json");
  EXPECT_EQ(seen_.headers.count("Content-Type"), 0u);
  EXPECT_EQ(seen_.headers.find("Connection")->second, "close");
}

TEST(ClientHeadTest, SendsHeaderNamesAsStoredAndEmptyValues) {
  OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
  Request request = MakeRequest("GET", server.url() + "/keys");
  request.header["meridex-instance"] = {""};
  request.header.Add("x-two", "1");
  request.header.Add("x-two", "2");
  auto [response, err] = Client{NewTransport({.proxy_from_environment = false})}.Do(request);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.status, "204 No Content");
  EXPECT_EQ(server.head(), "GET /keys HTTP/1.1\r\nHost: " + server.url().substr(7) +
                               "\r\nX-Two: 1\r\nX-Two: 2\r\nmeridex-instance:\r\n");
}

TEST(ClientHeadTest, CredentialsInTheURLBecomeBasicAuthorisation) {
  OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
  std::string host = server.url().substr(7);
  Request request = MakeRequest("GET", "http://user:secret@" + host + "/keys");
  auto [response, err] = Client{NewTransport({.proxy_from_environment = false})}.Do(request);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(server.head(), "GET /keys HTTP/1.1\r\nHost: " + host +
                               "\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n");
}

// User and password are each decoded, then joined by ":" as Basic needs.
TEST(ClientHeadTest, CredentialsInTheURLAreDecodedFirst) {
  OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
  std::string host = server.url().substr(7);
  Request request = MakeRequest("GET", "http://us%65r:p%40ss@" + host + "/keys");
  auto [response, err] = Client{NewTransport({.proxy_from_environment = false})}.Do(request);
  ASSERT_FALSE(err) << err.Error();
  // base64("user:p@ss")
  EXPECT_NE(server.head().find("\r\nAuthorization: Basic dXNlcjpwQHNz\r\n"), std::string::npos)
      << server.head();
}

TEST(ClientHeadTest, RefusesHeadersThatWouldNotStayOneLine) {
  struct Case {
    std::string name, value, want;
  };
  for (const Case& c : std::vector<Case>{
           {"Authorization", "Bearer t\r\nX-Injected: 1",
            "net/http: invalid header field value for \"Authorization\""},
           {"Authorization", "Bearer t\n",
            "net/http: invalid header field value for \"Authorization\""},
           {"X-Del", "a\x7f", "net/http: invalid header field value for \"X-Del\""},
           {"bad name", "v", "net/http: invalid header field name \"bad name\""},
           {"X-Colon:", "v", "net/http: invalid header field name \"X-Colon:\""},
       }) {
    OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
    Request request = MakeRequest("GET", server.url() + "/keys");
    request.header[c.name] = {c.value};
    auto [response, err] = Client{NewTransport({.proxy_from_environment = false})}.Do(request);
    EXPECT_EQ(err.Error(), "Get \"" + server.url() + "/keys\": " + c.want) << c.name;
  }
  // A tab and bytes beyond ASCII are fine in a value.
  OneShotServer server("HTTP/1.1 204 No Content\r\n\r\n");
  Request request = MakeRequest("GET", server.url() + "/keys");
  request.header["X-Ok"] = {"a\tb \xc3\xa9"};
  EXPECT_FALSE(Client{NewTransport({.proxy_from_environment = false})}.Do(request).second);
}

TEST_F(ClientTest, SendsBodiesWithoutAddingHeaders) {
  struct Case {
    std::string method, body;
    bool content_length;
  };
  for (const Case& c : std::vector<Case>{{"POST", "a=1&b=2", true},
                                         {"POST", "", true},
                                         {"PUT", "{\"x\":1}", true},
                                         {"DELETE", "", false}}) {
    Request request = MakeRequest(c.method, base_ + "/p", c.body);
    auto [response, err] = client_.Do(request);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(seen_.method, c.method);
    EXPECT_EQ(seen_.body, c.body);
    EXPECT_EQ(seen_.headers.count("Content-Type"), 0u) << c.method;
    EXPECT_EQ(seen_.headers.count("Accept"), 0u) << c.method;
    EXPECT_EQ(seen_.headers.count("Expect"), 0u) << c.method;
    EXPECT_EQ(seen_.headers.count("Content-Length"), c.content_length ? 1u : 0u) << c.method;
  }
}

TEST(ClientFailureTest, TimeOutWhileAwaitingHeaders) {
  SilentSocket silent(true);
  Client client{NewTransport({.proxy_from_environment = false}), milliseconds(250)};
  auto start = std::chrono::steady_clock::now();
  auto [response, err] = client.Do(MakeRequest("GET", silent.url() + "/x"));
  EXPECT_EQ(err.Error(), "Get \"" + silent.url() +
                             "/x\": context deadline exceeded (Client.Timeout exceeded while "
                             "awaiting headers)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
  EXPECT_EQ(response.status_code, 0);
}

TEST(ClientFailureTest, ContextEndsTheExchange) {
  SilentSocket silent(true);
  Client client{NewTransport({.proxy_from_environment = false})};

  auto [cancelled, cancel] = Context::WithCancel(Context::Background());
  Request request = MakeRequest("POST", silent.url() + "/identity/token");
  request.ctx = cancelled;
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(milliseconds(100));
    cancel();
  });
  auto [response, err] = client.Do(request);
  canceller.join();
  EXPECT_EQ(err.Error(), "Post \"" + silent.url() + "/identity/token\": context canceled");

  // An ended context sends nothing at all.
  request.url.host = "127.0.0.1:1";
  EXPECT_EQ(client.Do(request).second.Error(),
            "Post \"http://127.0.0.1:1/identity/token\": context canceled");

  auto [timed, cancel_timed] = Context::WithTimeout(Context::Background(), milliseconds(100));
  request = MakeRequest("GET", silent.url());
  request.ctx = timed;
  EXPECT_EQ(client.Do(request).second.Error(),
            "Get \"" + silent.url() + "\": context deadline exceeded");
}

TEST(ClientFailureTest, TransportErrorTexts) {
  SilentSocket closed(false);
  Client client{NewTransport({.proxy_from_environment = false})};
  std::string refused = closed.url() + "/identity/token";
  struct Case {
    std::string method, url, want;
  };
  for (const Case& c : std::vector<Case>{
           {"POST", refused,
            "Post \"" + refused + "\": dial tcp 127.0.0.1:" + std::to_string(closed.port()) +
                ": connect: connection refused"},
           {"POST", "", "Post \"\": unsupported protocol scheme \"\""},
           {"GET", "ftp://127.0.0.1/x",
            "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
           {"GET", "http:///x", "Get \"http:///x\": http: no Host in request URL"},
           {"GET", "http://user:secret@127.0.0.1:" + std::to_string(closed.port()) + "/",
            "Get \"http://user:***@127.0.0.1:" + std::to_string(closed.port()) +
                "/\": dial tcp 127.0.0.1:" + std::to_string(closed.port()) +
                ": connect: connection refused"},
       }) {
    EXPECT_EQ(client.Do(MakeRequest(c.method, c.url)).second.Error(), c.want) << c.url;
  }
}

// A server that reads one request head, then writes `parts` one after the
// other with `pause` between them, until they run out or the client leaves.
class ScriptedServer {
 public:
  ScriptedServer(std::vector<std::string> parts, milliseconds pause) : socket_(true) {
    thread_ = std::thread([this, parts = std::move(parts), pause] {
      int connection = accept(socket_.fd(), nullptr, nullptr);
      if (connection < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(connection, buffer, sizeof(buffer));
        if (n <= 0) break;
        head.append(buffer, n);
      }
      for (const std::string& part : parts) {
        if (stop_ || send(connection, part.data(), part.size(), MSG_NOSIGNAL) < 0) break;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
      }
      close(connection);
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    shutdown(socket_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string url() const { return socket_.url(); }

 private:
  SilentSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A server that sends a byte now and then cannot stretch the exchange past
// its time-out, neither in the headers nor in the body.
TEST(ClientLimitTest, TricklingAnswerCannotExtendTheTimeOut) {
  std::vector<std::string> headers = {"HTTP/1.1 200 OK\r\n"};
  std::vector<std::string> body = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"};
  for (int i = 0; i < 200; ++i) {
    headers.push_back("X-Slow: " + std::to_string(i) + "\r\n");
    body.push_back("a");
  }
  struct Case {
    std::vector<std::string> parts;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {headers, "(Client.Timeout exceeded while awaiting headers)"},
           {body, "(Client.Timeout or context cancellation while reading body)"},
       }) {
    ScriptedServer server(c.parts, milliseconds(50));
    Client client{NewTransport({.proxy_from_environment = false}), milliseconds(500)};
    auto start = std::chrono::steady_clock::now();
    auto [response, err] = client.Do(MakeRequest("GET", server.url() + "/"));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(err);
    EXPECT_NE(err.Error().find(c.want), std::string::npos) << err.Error();
    EXPECT_LT(took, seconds(3));
  }
}

// Answer sizes are bounded: a body over 8 MiB and a header block that
// never ends fail with their own texts instead of exhausting memory.
TEST(ClientLimitTest, OverlongBodyAndHeadersAreRefused) {
  const size_t limit = size_t{8} << 20;
  auto answer = [](size_t size) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, 'a');
  };
  Client client{NewTransport({.proxy_from_environment = false}), seconds(60)};
  {
    ScriptedServer server({answer(limit)}, milliseconds(0));
    auto [response, err] = client.Do(MakeRequest("GET", server.url() + "/"));
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(response.body.size(), limit);
  }
  {
    ScriptedServer server({answer(limit + 1)}, milliseconds(0));
    auto [response, err] = client.Do(MakeRequest("GET", server.url() + "/"));
    EXPECT_EQ(err.Error(), "response body too large (over 8 MiB)");
    EXPECT_TRUE(err.As<BodyReadError>());
    EXPECT_LE(response.body.size(), limit);
  }
  // One header line longer than the bound, and many lines that
  // together pass our own bound.
  std::string many = "HTTP/1.1 200 OK\r\n";
  while (many.size() < (size_t{512} << 10)) many += "X-Filler: " + std::string(1000, 'b') + "\r\n";
  for (const std::string& head :
       {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 << 10, 'b') + "\r\n\r\n", many + "\r\n"}) {
    ScriptedServer server({head}, milliseconds(0));
    auto [response, err] = client.Do(MakeRequest("GET", server.url() + "/"));
    EXPECT_EQ(err.Error(), "Get \"" + server.url() + "/\": response header too large");
  }
}

TEST(ClientFailureTest, AnswersThatBreakOff) {
  struct Case {
    std::string answer, want;
    bool body_error;
  };
  for (const Case& c : std::vector<Case>{
           {"", "EOF", false},
           {"HTTP/1.1 200 OK\r\nContent-Le", "unexpected EOF", false},
           {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "unexpected EOF", true},
       }) {
    OneShotServer server(c.answer);
    std::string url = server.url() + "/keys";
    auto [response, err] = Client{NewTransport({.proxy_from_environment = false})}.Do(
        MakeRequest("GET", url));
    // A body cut short keeps its answer and is no failure of the request itself.
    EXPECT_EQ(err.Error(), c.body_error ? c.want : "Get \"" + url + "\": " + c.want) << c.answer;
    EXPECT_EQ(err.As<BodyReadError>() != nullptr, c.body_error) << c.answer;
    EXPECT_EQ(response.status_code, c.body_error ? 200 : 0) << c.answer;
  }
}

TEST(ClientFailureTest, TimeOutWhileReadingTheBody) {
  SilentSocket socket(true);
  std::thread server([&socket] {
    int connection = accept(socket.fd(), nullptr, nullptr);
    char buffer[4096];
    (void)!read(connection, buffer, sizeof(buffer));
    const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    (void)!write(connection, head, sizeof(head) - 1);
    // Holds the connection open, the body unfinished, until the client leaves.
    (void)!read(connection, buffer, sizeof(buffer));
    close(connection);
  });
  Client client{NewTransport({.proxy_from_environment = false}), milliseconds(300)};
  auto [response, err] = client.Do(MakeRequest("GET", socket.url() + "/keys"));
  server.join();
  EXPECT_EQ(err.Error(),
            "context deadline exceeded (Client.Timeout or context cancellation while reading body)");
  EXPECT_TRUE(err.As<BodyReadError>());
  EXPECT_EQ(response.status_code, 200);
}

// A proxy stand-in: it answers every request and remembers its target.
TEST(ClientProxyTest, DefaultTransportTakesTheProxyFromTheEnvironment) {
  LoopbackServer proxy;
  std::string target;
  proxy.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("via proxy", "text/plain");
  });
  std::string proxy_url = proxy.Start();
  Setenv("HTTP_PROXY", proxy_url);
  Unsetenv("NO_PROXY");
  Unsetenv("no_proxy");
  // The host is never resolved: the proxy receives the whole URL.
  auto [response, err] = Client{}.Do(MakeRequest("GET", "http://vornix.invalid/ping"));
  Unsetenv("HTTP_PROXY");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.body, "via proxy");
  EXPECT_EQ(target, "http://vornix.invalid/ping");
}

// Only loopback addresses skip the proxy; a name that looks like one does not.
TEST(ClientProxyTest, OnlyLoopbackAddressesSkipTheProxy) {
  LoopbackServer proxy;
  std::string target;
  proxy.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("via proxy", "text/plain");
  });
  std::string proxy_url = proxy.Start();
  LoopbackServer direct;
  direct.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  std::string direct_url = direct.Start();
  std::string port = std::to_string(direct.port());
  Setenv("HTTP_PROXY", proxy_url);
  Unsetenv("NO_PROXY");
  Unsetenv("no_proxy");
  struct Case {
    std::string url, want;
  };
  for (const Case& c : std::vector<Case>{
           {direct_url + "/a", "direct"},
           {"http://LOCALHOST:" + port + "/a", "direct"},
           {"http://127.invalid/a", "via proxy"},
           {"http://127.0.0.1.invalid/a", "via proxy"},
           {"http://127.example/a", "via proxy"},
           {"http://[::2]:" + port + "/a", "via proxy"},
       }) {
    target.clear();
    auto [response, err] = Client{}.Do(MakeRequest("GET", c.url));
    ASSERT_FALSE(err) << c.url << ": " << err.Error();
    EXPECT_EQ(response.body, c.want) << c.url;
    if (c.want == "via proxy") {
      EXPECT_EQ(target, c.url);
    }
  }
  Unsetenv("HTTP_PROXY");
}

}  // namespace
}  // namespace platform::http
