/*
 * Checks that a connection opened ahead of a request carries that request unchanged, or ends
 * without carrying a byte. Each test starts a local server whose thread records what every
 * connection sent, calls Prepare on a fresh transport, and compares the record with what RoundTrip
 * returned. The server thread and the test share the record and a count of ended connections under
 * one mutex, and WaitFor is how a test waits for the server to catch up before it looks.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "platform/http/loopback_server.h"

namespace platform::http {
namespace {

using std::chrono::seconds;

const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Takes connections one after another and writes down every byte each
// carried. A connection whose behaviour is kCloseAtOnce is closed as soon as
// it is taken; kAnswer ones are answered once their head is in, then read
// to their end.
class RecordingServer {
 public:
  enum Behaviour { kAnswerIt, kCloseAtOnce };
  // The length of `behaviours` is also the number of connections taken: after the last one the
  // thread returns.
  explicit RecordingServer(std::vector<Behaviour> behaviours) : socket_(true) {
    // Started in the body, not in an initialiser, because the thread uses mu_, cv_ and
    // connections_, which are declared after thread_ and must exist first.
    thread_ = std::thread([this, behaviours] {
      for (Behaviour behaviour : behaviours) {
        pollfd ready{socket_.fd(), POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) return;
        int connection = accept(socket_.fd(), nullptr, nullptr);
        if (connection < 0) return;
        // The empty entry is noted before any byte is read, so WaitFor(1, 0) can return for a
        // connection that stays silent.
        Note([](Connections& c) { c.push_back(""); });
        if (behaviour == kCloseAtOnce) {
          close(connection);
          // This path leaves closed_ alone: only connections that were read to their end count as
          // closed.
          continue;
        }
        std::string bytes;
        char buffer[4096];
        bool answered = false;
        for (;;) {
          pollfd in{connection, POLLIN, 0};
          if (poll(&in, 1, 10000) != 1) break;
          ssize_t n = read(connection, buffer, sizeof(buffer));
          if (n <= 0) break;
          bytes.append(buffer, n);
          Note([&](Connections& c) { c.back() = bytes; });
          // The head may arrive in several reads, so the search runs over all the bytes so far.
          // Reading goes on after the answer, so anything the client sends late is recorded too.
          if (!answered && bytes.find("\r\n\r\n") != std::string::npos) {
            (void)!write(connection, kAnswer, sizeof(kAnswer) - 1);
            answered = true;
          }
        }
        close(connection);
        Note([&](Connections&) { closed_++; });
      }
    });
  }
  ~RecordingServer() {
    // Meant to end a wait for a connection that will not come; otherwise the poll's 10 s limit
    // does. The join must finish before the members the thread uses are destroyed.
    shutdown(socket_.fd(), SHUT_RDWR);
    thread_.join();
  }

  std::string url() const { return socket_.url(); }
  // Waits (at most 10 s) until `count` connections were taken and `closed`
  // of them ended; the bytes of each, in order.
  std::vector<std::string> WaitFor(size_t count, int closed) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, seconds(10),
                 [&] { return connections_.size() >= count && closed_ >= closed; });
    // After a time-out this is whatever was recorded so far, so the caller's checks have to notice
    // that something is missing.
    return connections_;
  }

 private:
  using Connections = std::vector<std::string>;
  template <typename F>
  void Note(F change) {
    std::lock_guard<std::mutex> lock(mu_);
    change(connections_);
    cv_.notify_all();
  }

  SilentSocket socket_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  Connections connections_;
  int closed_ = 0;
};

// Without keep-alives an exchange's connection ends with it, which the tests rely on when they
// wait for a closed count. Ignoring the proxy environment keeps the traffic on the local servers.
std::shared_ptr<Transport> Plain() {
  return NewTransport({.disable_keep_alives = true,
                       .max_idle_conns_per_host = -1,
                       .proxy_from_environment = false});
}

Request Get(const std::string& url) {
  auto [request, err] = NewRequest("GET", url + "/api/v2/keys?limit=200", "");
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_FALSE(err) << err.Error();
  request.header["accept"] = {"application/json"};
  return request;
}

TEST(PreparedConnectionTest, RequestGoesOutOnItWithTheSameBytes) {
  RecordingServer plain_server({RecordingServer::kAnswerIt});
  // An exchange without Prepare gives the bytes to compare against.
  auto [plain, plain_err] = Plain()->RoundTrip(Get(plain_server.url()), seconds(10));
  ASSERT_FALSE(plain_err) << plain_err.Error();
  std::string want = plain_server.WaitFor(1, 1).at(0);

  RecordingServer server({RecordingServer::kAnswerIt});
  auto transport = Plain();
  transport->Prepare(ParseURL(server.url()).first, seconds(10));
  // The connection is there before any request, and carries nothing yet.
  EXPECT_EQ(server.WaitFor(1, 0), std::vector<std::string>{""});
  auto [response, err] = transport->RoundTrip(Get(server.url()), seconds(10));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.body, "ok");
  std::string got = server.WaitFor(1, 1).at(0);
  // Only the port in the Host line differs between the two servers.
  auto host_line = [](const std::string& url) { return "Host: " + url.substr(7) + "\r\n"; };
  want.replace(want.find(host_line(plain_server.url())), host_line(plain_server.url()).size(),
               host_line(server.url()));
  EXPECT_EQ(got, want);
}

TEST(PreparedConnectionTest, DroppedUnusedWithoutAByte) {
  RecordingServer server({RecordingServer::kAnswerIt});
  auto transport = Plain();
  transport->Prepare(ParseURL(server.url()).first, seconds(10));
  server.WaitFor(1, 0);
  transport->DropPrepared();
  EXPECT_EQ(server.WaitFor(1, 1), std::vector<std::string>{""});

  // So is one the transport never used.
  RecordingServer other({RecordingServer::kAnswerIt});
  // The temporary transport dies at the end of this statement, and its connection is expected to
  // go with it.
  Plain()->Prepare(ParseURL(other.url()).first, seconds(10));
  EXPECT_EQ(other.WaitFor(1, 1), std::vector<std::string>{""});
}

TEST(PreparedConnectionTest, ClosedByThePeerTheRequestConnectsAnew) {
  RecordingServer server({RecordingServer::kCloseAtOnce, RecordingServer::kAnswerIt});
  auto transport = Plain();
  transport->Prepare(ParseURL(server.url()).first, seconds(10));
  server.WaitFor(1, 0);
  // Gives the close time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto [response, err] = transport->RoundTrip(Get(server.url()), seconds(10));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.body, "ok");
  // Two connections but one closed, because the one closed at once is not counted.
  std::vector<std::string> seen = server.WaitFor(2, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(seen[1].rfind("GET /api/v2/keys?limit=200 HTTP/1.1\r\n", 0), 0u) << seen[1];
}

TEST(PreparedConnectionTest, FailedPreparationLeavesTheRequestItsOwnError) {
  SilentSocket refusing(false);
  auto prepared = Plain();
  prepared->Prepare(ParseURL(refusing.url()).first, seconds(10));
  auto [unused, err] = prepared->RoundTrip(Get(refusing.url()), seconds(10));
  // The same address is tried without Prepare, so the two error texts can be compared whole.
  auto [unused_too, want] = Plain()->RoundTrip(Get(refusing.url()), seconds(10));
  ASSERT_TRUE(err);
  ASSERT_TRUE(want);
  EXPECT_EQ(err.Error(), want.Error());
}

TEST(PreparedConnectionTest, OtherHostsAndEndedContextsDoNotTakeIt) {
  RecordingServer prepared_host({RecordingServer::kAnswerIt});
  RecordingServer other_host({RecordingServer::kAnswerIt});
  auto transport = Plain();
  transport->Prepare(ParseURL(prepared_host.url()).first, seconds(10));
  prepared_host.WaitFor(1, 0);
  auto [response, err] = transport->RoundTrip(Get(other_host.url()), seconds(10));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(other_host.WaitFor(1, 1).size(), 1u);

  // A request whose context has ended sends nothing, here or anywhere.
  Request cancelled = Get(prepared_host.url());
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  cancelled.ctx = ctx;
  auto [none, ended] = transport->RoundTrip(cancelled, seconds(10));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended.Error(), "context canceled");
  // Releasing the transport is what ends the prepared connection; the empty record then shows that
  // neither request used it.
  transport.reset();
  EXPECT_EQ(prepared_host.WaitFor(1, 1), std::vector<std::string>{""});
}

}  // namespace
}  // namespace platform::http
