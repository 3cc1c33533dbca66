/*
 * Runs the client against a real HTTPS server on the loopback interface, with a certificate made
 * afresh for each test. The fixture starts the server and puts SSL_CERT_FILE back afterwards,
 * since the tests steer trust through that variable. One test connects directly with the
 * certificate trusted, untrusted and unchecked; the other goes through ConnectProxy, which relays
 * the encrypted bytes and keeps the CONNECT head for comparison.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <poll.h>

#include <filesystem>

#include "platform/http/http.h"
#include "platform/http/loopback_server.h"
#include "platform/os.h"

namespace platform::http {
namespace {

// An HTTPS loopback server with a self-signed certificate made for the test.
class TLSTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char dir_template[] = "/tmp/vx-tls-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    cert_ = dir_ + "/cert.pem";
    // The certificate names both the address, which the direct test checks, and vornix.invalid,
    // which the tunnel test asks for.
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1,DNS:vornix.invalid -keyout " +
        dir_ + "/key.pem -out " + cert_ + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    server_ = std::make_unique<LoopbackServer>(cert_, dir_ + "/key.pem");
    server_->server().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
    url_ = server_->Start() + "/ping";
    saved_cert_file_ = Getenv("SSL_CERT_FILE");
  }
  void TearDown() override {
    // Stops the server and joins its thread before its files are removed.
    server_.reset();
    if (saved_cert_file_.empty()) {
      Unsetenv("SSL_CERT_FILE");
    } else {
      Setenv("SSL_CERT_FILE", saved_cert_file_);
    }
    std::filesystem::remove_all(dir_);
  }

  Result<Response> Get(bool insecure) {
    auto [request, err] = NewRequest("GET", url_, "");
    EXPECT_FALSE(err);
    // Proxy variables of the machine running the tests must not divert the direct requests.
    return Client{NewTransport({.insecure_skip_verify = insecure, .proxy_from_environment = false})}
        .Do(request);
  }

  std::string dir_, cert_, url_, saved_cert_file_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(TLSTest, TrustComesFromSSLCertFile) {
  Setenv("SSL_CERT_FILE", cert_);
  auto [trusted, err] = Get(false);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(trusted.body, "pong");

  // Client contexts are cached by this variable's value, so the change takes effect in the same
  // process.
  Unsetenv("SSL_CERT_FILE");
  auto [refused, refused_err] = Get(false);
  // rfind from position 0 tests for a prefix; the reason after it is OpenSSL's wording.
  EXPECT_EQ(
      refused_err.Error().rfind("Get \"" + url_ + "\": tls: failed to verify certificate: ", 0), 0u)
      << refused_err.Error();

  // Verification off accepts any certificate.
  auto [insecure, insecure_err] = Get(true);
  ASSERT_FALSE(insecure_err) << insecure_err.Error();
  EXPECT_EQ(insecure.body, "pong");
}

// A proxy stand-in that serves one CONNECT: it keeps the request's head,
// joins the client to 127.0.0.1 at the asked port, whatever the host, and
// relays bytes both ways until either side closes.
class ConnectProxy {
 public:
  ConnectProxy() : socket_(true) {
    thread_ = std::thread([this] {
      int client = accept(socket_.fd(), nullptr, nullptr);
      if (client < 0) return;
      char buffer[16384];
      while (head_.find("\r\n\r\n") == std::string::npos) {
        // One byte at a time, so that nothing after the blank line, where the TLS handshake
        // starts, is swallowed into the head.
        ssize_t n = read(client, buffer, 1);
        if (n <= 0) break;
        head_.append(buffer, n);
      }
      // Takes the first colon after the method: "CONNECT vornix.invalid:8443 HTTP/1.1" gives 8443,
      // as atoi stops at the blank.
      int port = std::atoi(head_.c_str() + head_.find(':', head_.find(' ')) + 1);
      int upstream = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
      (void)!write(client, established, sizeof(established) - 1);
      pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      // Ten seconds without traffic also end the relay, so the join in the destructor cannot wait
      // forever on an idle tunnel.
      while (poll(fds, 2, 10000) > 0) {
        int from = fds[0].revents ? 0 : 1;
        ssize_t n = read(fds[from].fd, buffer, sizeof(buffer));
        if (n <= 0 || write(fds[1 - from].fd, buffer, n) != n) break;
      }
      close(upstream);
      close(client);
    });
  }
  ~ConnectProxy() {
    // Unblocks accept when no client came. The join must follow here, while the members the thread
    // uses still exist.
    shutdown(socket_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string url() const { return socket_.url(); }
  // Valid once the exchange is over.
  const std::string& head() const { return head_; }

 private:
  SilentSocket socket_;
  std::thread thread_;
  std::string head_;
};

TEST_F(TLSTest, HTTPSGoesThroughTheProxysTunnel) {
  Setenv("SSL_CERT_FILE", cert_);
  ConnectProxy proxy;
  std::string port = url_.substr(url_.rfind(':') + 1, url_.find('/', 8) - url_.rfind(':') - 1);
  Setenv("HTTPS_PROXY", "http://user:secret@" + proxy.url().substr(7));
  Unsetenv("NO_PROXY");
  Unsetenv("no_proxy");
  // The name is never resolved here: the proxy makes the connection, and
  // the certificate is checked against the name.
  auto [request, request_err] = NewRequest("GET", "https://vornix.invalid:" + port + "/ping", "");
  // Not the fixture's Get, which ignores proxy variables.
  auto [response, err] = Client{}.Do(request);
  // Cleared before the assertions, since a failed ASSERT returns at once.
  Unsetenv("HTTPS_PROXY");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.body, "pong");
  EXPECT_EQ(proxy.head(), "CONNECT vornix.invalid:" + port + " HTTP/1.1\r\nHost: vornix.invalid:" +
                              port + "\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
}

}  // namespace
}  // namespace platform::http
