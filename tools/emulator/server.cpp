#include "emulator/server.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace emulator {
namespace {

constexpr char kHost[] = "127.0.0.1";
// Enough queued connection attempts for a burst of a thousand clients: the
// library listens with a backlog of 5, and every attempt beyond the queue
// waits a whole second for its SYN to be sent again.
constexpr int kListenBacklog = 4096;
// Threads serving connections: a keep-alive client holds one while it is
// connected, and a handler waiting for the state database's disk holds one.
constexpr size_t kServingThreads = 64;
// Requests a keep-alive connection may carry before the server closes it,
// so that clients beyond the serving threads get their turn.
constexpr size_t kKeepAliveRequests = 1000;

// An HTTPS server for the PEM identity, or nullptr when it does not load.
std::unique_ptr<httplib::Server> TlsServer(const TlsIdentity& tls) {
  if (!IsUsable(tls)) return nullptr;
  BIO* cert_bio =
      BIO_new_mem_buf(tls.certificate_pem.data(), static_cast<int>(tls.certificate_pem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(tls.private_key_pem.data(), static_cast<int>(tls.private_key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  // The server's TLS context takes its own references.
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!server->is_valid()) return nullptr;
  return server;
}

}  // namespace

Server::Server(const ServerConfig& config, const Api& api, const Identity& identity)
    : config_(config), api_(api), identity_(identity) {}

Server::~Server() { Stop(); }

Error Server::Start() {
  if (config_.plain_http) {
    http_ = std::make_unique<httplib::Server>();
  } else {
    http_ = TlsServer(config_.tls);
    if (!http_) return Fail(500, "the TLS certificate and key cannot be used together");
  }
  // Answers go out in several writes (head, then body); without this each
  // later write waits for the client's delayed ACK, about 40 ms a request.
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_max_count(kKeepAliveRequests);
  http_->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  // The library's own options, and the listening socket noted to widen its backlog.
  http_->set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_socket_ = sock;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Dispatch(req, res);
  };
  http_->Get(".*", handler);
  http_->Post(".*", handler);
  http_->Put(".*", handler);
  http_->Delete(".*", handler);
  http_->Patch(".*", handler);
  // Whatever the library refuses by itself still answers in the service's shape.
  http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    WriteServiceError(res, res.status,
                      "The request could not be served (HTTP " + std::to_string(res.status) + ").");
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        WriteServiceError(res, 500, "Internal Server Error");
      });
  if (config_.port == 0) {
    port_ = http_->bind_to_any_port(kHost);
    if (port_ <= 0) return Fail(500, std::string("cannot listen on ") + kHost);
  } else {
    if (!http_->bind_to_port(kHost, config_.port)) {
      return Fail(500, std::string("cannot listen on ") + kHost + ":" +
                           std::to_string(config_.port) + " (is the port in use?)");
    }
    port_ = config_.port;
  }
  // Listening again on a listening socket only sets its backlog anew.
  if (listen_socket_ < 0 || ::listen(listen_socket_, kListenBacklog) != 0) {
    return Fail(500, std::string("cannot widen the listen backlog: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] {
    http_->listen_after_bind();
    finished_ = true;
  });
  // Stop only takes effect once the server runs, so wait for that here.
  while (!http_->is_running() && !finished_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (finished_) {
    thread_.join();
    return Fail(500, "the server stopped as it started");
  }
  return {};
}

void Server::Stop() {
  if (!thread_.joinable()) return;
  http_->stop();
  thread_.join();
}

std::string Server::url() const {
  return std::string(config_.plain_http ? "http" : "https") + "://" + kHost + ":" +
         std::to_string(port_);
}

void Server::Dispatch(const httplib::Request& req, httplib::Response& res) const {
  if (req.path == "/identity/token") {
    if (req.method != "POST") {
      res.status = 405;
      res.set_content(R"({"errorCode":"MXNIM0105E","errorMessage":"Use POST."})",
                      "application/json");
      return;
    }
    return identity_.Token(req, res);
  }
  if (req.target.rfind("/api/v2/", 0) == 0) return api_.Handle(req, res);
  WriteServiceError(res, 404, "Not Found: No such resource.");
}

}  // namespace emulator
