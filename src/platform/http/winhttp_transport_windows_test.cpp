// The WinHTTP transport against a small Winsock server on loopback: what
// reaches the server, what comes back, and the failures' texts.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/http/http.h"
#include "platform/os.h"

namespace platform::http {
namespace {

// Serves each connection with `answer(request text)`; an empty answer keeps
// the connection open without a word until the server stops.
class LoopbackServer {
 public:
  // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads back
  // which one it chose, so servers don't compete for a fixed number. The thread starts last, once
  // the socket listens and the members declared after thread_ are initialised, since serve() uses
  // them at once.
  explicit LoopbackServer(std::function<std::string(const std::string&)> answer)
      : answer_(std::move(answer)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. The flag releases a serve() that is holding a connection open, closing the
  // listener makes a blocked accept fail, and only then can join return.
  ~LoopbackServer() {
    stopping_ = true;
    closesocket(listener_);
    thread_.join();
  }
  // The part before the port is 17 characters long, and tests cut the port out with substr(17).
  // Changing this prefix breaks them.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // serve() stores the text before it sends the reply, so a test reads it after RoundTrip has
  // returned an answer. Only the latest request is kept.
  std::string request() const { return request_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      // Counted on accept, before a byte is read, so even a connection that sends nothing shows
      // up.
      ++connections_;
      std::string text;
      char buffer[4096];
      size_t body_start = std::string::npos;
      size_t length = 0;
      while (true) {
        int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, n);
        // A request may arrive in several pieces, so the blank line is looked for in all the text
        // so far, and only until it is found. Without a Content-Length the length stays 0 and the
        // request is complete at the blank line; with "Content-Length: 7" reading goes on until 7
        // bytes follow it.
        if (body_start == std::string::npos &&
            (body_start = text.find("\r\n\r\n")) != std::string::npos) {
          body_start += 4;
          size_t at = text.find("Content-Length: ");
          if (at != std::string::npos) length = std::stoul(text.substr(at + 16));
        }
        if (body_start != std::string::npos && text.size() >= body_start + length) break;
      }
      request_ = text;
      std::string reply = answer_(text);
      // Connections are served one at a time, so while this one is held open later clients wait in
      // the listen backlog, connected but not accepted.
      if (reply.empty()) {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        send(client, reply.data(), static_cast<int>(reply.size()), 0);
      }
      // The close also ends answers that give no Content-Length, and cuts short those that promise
      // more than they send.
      closesocket(client);
    }
  }

  std::function<std::string(const std::string&)> answer_;
  SOCKET listener_;
  int port_ = 0;
  std::thread thread_;
  // Atomic because the test's thread sets it while the server's thread polls it.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::string request_;
};

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void.
Request newRequest(const std::string& method, const std::string& url, std::string body = "") {
  auto [request, err] = NewRequest(method, url, std::move(body));
  EXPECT_FALSE(err);
  return request;
}

// Ignores the environment's proxy settings, so a proxy configured on the machine can't divert the
// loopback requests.
std::shared_ptr<Transport> transport() {
  TransportOptions options;
  options.proxy_from_environment = false;
  return NewTransport(options);
}

TEST(WinHttpTransportTest, SendsTheRequestAsGivenAndReadsTheAnswer) {
  LoopbackServer server([](const std::string&) {
    return std::string(
        "HTTP/1.1 201 Created\r\nX-Answer: yes\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
        "hello");
  });
  // The %2F must reach the server undecoded; turned into a slash it would name another path.
  Request request = newRequest("PUT", server.url("/keys/a%2Fb?x=1"), "{\"a\":1}");
  request.header.Set("Content-Type", "application/json");
  request.header.Set("X-Test", "a b");
  auto [response, err] = transport()->RoundTrip(request, std::chrono::seconds(10));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.status_code, 201);
  EXPECT_EQ(response.status, "201 Created");
  EXPECT_EQ(response.header.Get("X-Answer"), "yes");
  EXPECT_EQ(response.body, "hello");
  const std::string seen = server.request();
  // rfind with position 0 matches only at the very start, so this checks the whole request line.
  EXPECT_EQ(seen.rfind("PUT /keys/a%2Fb?x=1 HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("\r\nX-Test: a b\r\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << seen;
  // The body is 7 bytes long, and the server answered only after reading as many bytes as
  // Content-Length announced.
  EXPECT_EQ(seen.substr(seen.size() - 7), "{\"a\":1}");
}

TEST(WinHttpTransportTest, HeaderInjectionIsRefusedBeforeConnecting) {
  LoopbackServer server([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); });
  Request request = newRequest("GET", server.url("/"));
  // Sent as is, the line break would turn the rest of the value into a header of its own, X-Evil.
  request.header.Set("X-Bad", "a\r\nX-Evil: 1");
  auto [response, err] = transport()->RoundTrip(request, std::chrono::seconds(10));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "net/http: invalid header field value for \"X-Bad\"");
  EXPECT_EQ(server.connections(), 0);
}

TEST(WinHttpTransportTest, TimeOutAndCancellationEndTheExchange) {
  // The empty answer keeps the first exchange's connection open for the whole test. The second
  // exchange therefore stays in the backlog, which is just as silent to the client.
  LoopbackServer server([](const std::string&) { return std::string(); });
  auto [timed_out, err] =
      transport()->RoundTrip(newRequest("GET", server.url("/")), std::chrono::milliseconds(300));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(),
            "context deadline exceeded (Client.Timeout exceeded while awaiting headers)");

  Request request = newRequest("GET", server.url("/"));
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  request.ctx = ctx;
  // The init capture copies cancel, because a structured binding can't be captured by name before
  // C++20.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  // The zero timeout must not act as a deadline that has already passed: the exchange is expected
  // to last until the cancellation at about 200 ms.
  auto [cancelled, cancel_err] = transport()->RoundTrip(request, std::chrono::seconds(0));
  // Joined before the assertion, since a failing ASSERT returns at once and destroying a joinable
  // thread terminates the program.
  canceller.join();
  ASSERT_TRUE(cancel_err);
  EXPECT_EQ(cancel_err.Error(), "context canceled");
}

TEST(WinHttpTransportTest, AnAnswerBodyOver8MiBIsRefused) {
  // 8388609 bytes, one more than the limit allows.
  const size_t size = (8u << 20) + 1;
  LoopbackServer server([size](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, 'x');
  });
  auto [response, err] =
      transport()->RoundTrip(newRequest("GET", server.url("/")), std::chrono::seconds(30));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "response body too large (over 8 MiB)");
  // The failure comes after the head was read, so the error has the body's type and the status is
  // still filled in.
  EXPECT_TRUE(err.As<BodyReadError>());
  EXPECT_EQ(response.status_code, 200);
}

TEST(WinHttpTransportTest, ARefusedConnectionSaysWhere) {
  int port;
  {
    // The server lives only for this block. Its destructor closes the listener, which leaves a
    // port number that was valid a moment ago and now has nobody listening.
    LoopbackServer server([](const std::string&) { return std::string("x"); });
    port = std::stoi(server.url("").substr(17));
  }
  auto [response, err] =
      transport()->RoundTrip(newRequest("GET", "http://127.0.0.1:" + std::to_string(port) + "/"),
                             std::chrono::seconds(10));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(),
            "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");
}

// The socket transport's contract: the same bounds, the same texts, the
// same request head.
TEST(WinHttpTransportTest, AnswersAreHeldToTheSocketTransportsBounds) {
  struct Case {
    std::string answer, want;
    bool body_error;
  };
  std::string lines;
  // Each line is a little over 1000 bytes, so the 200 together make a head of about 200 KB.
  for (int i = 0; i < 200; ++i)
    lines += "X-Big-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 2\r\n\r\nok",
            "response header too large", false},
           {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "unexpected EOF", true},
       }) {
    // A fresh server for each case; it is destroyed before c moves on, so capturing c by reference
    // holds.
    LoopbackServer server([&c](const std::string&) { return c.answer; });
    auto [response, err] =
        transport()->RoundTrip(newRequest("GET", server.url("/")), std::chrono::seconds(10));
    EXPECT_EQ(err.Error(), c.want);
    // Only the answer cut off after 5 of its 10 bytes is a body error; the oversized head fails
    // before any body is read.
    EXPECT_EQ(err.As<BodyReadError>() != nullptr, c.body_error) << c.want;
  }
}

TEST(WinHttpTransportTest, RequestHeadCarriesNoAgentAndCloses) {
  LoopbackServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  TransportOptions options;
  options.proxy_from_environment = false;
  // This option is what should put the Connection: close line into the head.
  options.disable_keep_alives = true;
  auto [response, err] = NewTransport(options)->RoundTrip(newRequest("GET", server.url("/")),
                                                          std::chrono::seconds(10));
  ASSERT_FALSE(err) << err.Error();
  const std::string seen = server.request();
  EXPECT_EQ(seen.find("User-Agent"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\nConnection: close\r\n"), std::string::npos) << seen;
}

TEST(WinHttpTransportTest, BadPortsAndProxiesFailBeforeConnecting) {
  LoopbackServer server([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); });
  int port = std::stoi(server.url("").substr(17));
  // Adding 65536 gives a port that, cut to 16 bits, is the live server's own: 50000 becomes
  // 115536, which wraps back to 50000. A transport that truncated it would connect and be counted
  // below.
  auto [response, err] = transport()->RoundTrip(
      newRequest("GET", "http://127.0.0.1:" + std::to_string(port + 65536) + "/"),
      std::chrono::seconds(10));
  EXPECT_EQ(err.Error(), "dial tcp: address " + std::to_string(port + 65536) + ": invalid port");

  // The proxy address also points at the live server, so an attempt to use it would raise the
  // connection count. The target is an https URL because this variable applies to those.
  Setenv("HTTPS_PROXY", "https://127.0.0.1:" + std::to_string(port));
  // An inherited exclusion list could bypass the proxy and hide the error under test.
  Unsetenv("NO_PROXY");
  Unsetenv("no_proxy");
  auto [proxied, proxy_err] =
      NewTransport(TransportOptions())
          ->RoundTrip(newRequest("GET", "https://svc.example/"), std::chrono::seconds(10));
  // Removed before the check, so the setting doesn't reach later tests in the same process.
  Unsetenv("HTTPS_PROXY");
  EXPECT_EQ(proxy_err.Error(), "proxyconnect tcp: unsupported proxy scheme \"https\"");
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace platform::http
