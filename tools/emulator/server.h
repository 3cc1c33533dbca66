#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "emulator/api.h"
#include "emulator/certificate.h"
#include "emulator/error.h"
#include "emulator/identity.h"

namespace emulator {

struct ServerConfig {
  bool plain_http = false;
  int port = 0;     // 0: any free port
  TlsIdentity tls;  // used unless plain_http
};

// The HTTP(S) front: listens on 127.0.0.1 only and hands /identity/token to
// the identity stand-in and /api/v2/ to the service; anything else is a 404
// in the service's error shape.
class Server {
 public:
  Server(const ServerConfig& config, const Api& api, const Identity& identity);

  ~Server();

  // Binds the listening socket and serves on a thread of its own; the
  // error says why it could not start.
  Error Start();
  // Stops serving and waits for the serving thread.
  void Stop();

  // The base URL clients use, such as https://127.0.0.1:9443.
  std::string url() const;

 private:
  void Dispatch(const httplib::Request& req, httplib::Response& res) const;

  ServerConfig config_;
  const Api& api_;
  const Identity& identity_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  int port_ = 0;
  socket_t listen_socket_ = -1;
};

}  // namespace emulator
