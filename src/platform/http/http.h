#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform::http {

// Header set: name to values, names kept as stored. Set/Get/Del use the
// canonical form of the name (meridex-instance -> Meridex-Instance); direct
// map access keeps a name exactly as written.
class Header : public std::map<std::string, std::vector<std::string>> {
 public:
  void Set(const std::string& name, const std::string& value);
  void Add(const std::string& name, const std::string& value);
  // The first value under the name (canonical, then as given), or "".
  std::string Get(const std::string& name) const;
  void Del(const std::string& name);
};
std::string CanonicalHeaderKey(const std::string& name);

// A request context: can be cancelled, can carry a deadline and values.
// Copies share state. Background() never ends.
class Context {
 public:
  Context();  // the background context
  static Context Background();
  // A child context and the function that cancels it (and its children).
  static std::pair<Context, std::function<void()>> WithCancel(const Context& parent);
  static std::pair<Context, std::function<void()>> WithTimeout(const Context& parent,
                                                               std::chrono::nanoseconds d);
  static Context WithValue(const Context& parent, int key, std::any value);

  // Empty while running; "context canceled" or "context deadline exceeded" once ended.
  error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }
  // The value stored under `key` here or in an ancestor.
  std::optional<std::any> Value(int key) const;
  // Calls `f` once when the context ends (at once if it has ended); returns
  // an id for Unsubscribe. Used by transports to abandon an exchange.
  int OnDone(std::function<void()> f) const;
  void Unsubscribe(int id) const;
  // Blocks until the context ends or `timeout` passes; true when it ended.
  bool WaitFor(std::chrono::nanoseconds timeout) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

struct Request {
  std::string method = "GET";
  URL url;
  Header header;
  std::string body;
  Context ctx;
};

// A request made the way the platform makes one: an empty method means GET,
// a method that is not a token fails with `net/http: invalid method "<m>"`,
// and the URL is parsed (its parse error is returned).
Result<Request> NewRequest(const std::string& method, std::string_view url, std::string body);

struct Response {
  int status_code = 0;
  std::string status;  // "200 OK"
  Header header;
  std::string body;  // read whole
};

// A failure after the answer's headers arrived, while its body was read.
// The response returned with it carries the status and headers; Client::Do
// passes both on without adding the method and URL, as the exchange itself
// had succeeded.
class BodyReadError : public ErrorValue {
 public:
  explicit BodyReadError(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};

// Sends one request and reads its answer whole. Errors are the transport's
// cause text (the client adds the method and URL).
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<Response> RoundTrip(const Request& request, std::chrono::nanoseconds timeout) = 0;

  // Starts making the connection of a first request to `url`'s scheme and
  // host (name lookup, TCP connection, TLS handshake with the same checks)
  // on a task of its own, and returns at once. Nothing but the handshake is
  // written on it until the next request to that scheme and host takes it;
  // a preparation that failed, or a connection the peer closed meanwhile,
  // leaves that request to connect as it would have. `timeout` bounds the
  // preparation as it bounds an exchange. A transport that cannot prepare
  // a connection ignores this.
  virtual void Prepare(const URL& url, std::chrono::nanoseconds timeout) {
    (void)url;
    (void)timeout;
  }
  // Ends a preparation no request has taken and closes its connection
  // without writing to it.
  virtual void DropPrepared() {}
};

struct TransportOptions {
  bool disable_keep_alives = false;
  int max_idle_conns_per_host = 0;  // -1: keep no idle connection
  bool insecure_skip_verify = false;
  bool proxy_from_environment = true;
};

// The transport: HTTP/1.1 on a connection of its own per exchange, closed
// after it. HTTPS uses the system's OpenSSL, loaded on the first HTTPS
// exchange so runs that make none never pay for it; when it cannot be
// loaded the exchange fails with "OpenSSL could not be loaded: <reason>".
// Certificates are checked against the system trust store (SSL_CERT_FILE
// replaces its bundle file, SSL_CERT_DIR its directory) unless
// insecure_skip_verify, names against the certificate's DNS names only; the
// trust store is read once per process. Proxies (http:// ones, with a
// CONNECT tunnel for HTTPS and Basic credentials from their URL) come from
// HTTP_PROXY, HTTPS_PROXY and NO_PROXY (or their lower-case forms; loopback
// hosts never use one) when proxy_from_environment, else none is used. A
// port outside 1-65535 fails before anything is resolved. The request's
// context ends an exchange with its own text; the time-out with "context
// deadline exceeded (Client.Timeout exceeded while awaiting headers)".
// Answers are limited to 128 KiB of header ("response header too large")
// and 8 MiB of body ("response body too large (over 8 MiB)"); lines may
// end in LF alone.
std::shared_ptr<Transport> NewTransport(const TransportOptions& options);
// The shared default transport (proxies from the environment, verification on).
std::shared_ptr<Transport> DefaultTransport();

// How error texts name an exchange: `<Method> "<url>"`, the method written
// Get/Post/..., any password in the URL masked.
std::string ExchangeName(const Request& request);

// An HTTP client: a transport and an overall per-exchange time-out (0: none).
// Do's errors read `<Method> "<url>": <cause>` with the method as Get/Post/...
class Client {
 public:
  std::shared_ptr<Transport> transport;  // null: DefaultTransport()
  std::chrono::nanoseconds timeout{0};
  Result<Response> Do(const Request& request) const;
};

}  // namespace platform::http
