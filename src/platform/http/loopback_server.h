#pragma once

// Loopback servers for tests that talk real HTTP. Only tests include this.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace platform::http {

// A cpp-httplib server on 127.0.0.1 at a free port, serving on its own
// thread until the object goes away. Register handlers on server(), then
// Start().
class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // An HTTPS server with the given PEM certificate and key files.
  LoopbackServer(const std::string& cert_file, const std::string& key_file)
      : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())),
        scheme_("https") {}
#endif
  ~LoopbackServer() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  // Starts serving and returns the base URL, "http://127.0.0.1:<port>".
  std::string Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only works on a running server, so wait for the accept loop.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return url();
  }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  std::thread thread_;
  int port_ = 0;
};

// A socket bound to 127.0.0.1 at a free port. Listening, it takes
// connections into the kernel's queue and never answers; not listening, its
// port refuses connections.
class SilentSocket {
 public:
  explicit SilentSocket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listening) listen(fd_, 16);
  }
  ~SilentSocket() { close(fd_); }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Answers one connection with a canned answer and keeps the request's head
// (request line and header lines) exactly as it arrived.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer) : socket_(true) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      int connection = accept(socket_.fd(), nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      while (head_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(connection, buffer, sizeof(buffer));
        if (n <= 0) break;
        head_.append(buffer, n);
      }
      head_.resize(head_.find("\r\n\r\n") + 2);
      (void)!write(connection, answer.data(), answer.size());
      close(connection);
    });
  }
  ~OneShotServer() {
    // Unblocks the accept when no client ever came.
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

}  // namespace platform::http
