// The transport: HTTP/1.1 over a socket of its own per exchange, TLS through
// the system's OpenSSL (opened on the first HTTPS exchange). No HTTP library
// is loaded: a run that makes two exchanges pays for OpenSSL alone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/base64.h"
#include "platform/http/host_rules.h"
#include "platform/http/http.h"
#include "platform/http/http1.h"
#include "platform/http/tls_library.h"
#include "platform/http/token.h"
#include "platform/os.h"
#include "platform/strconv.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// Ended picks between these two texts by headers_done_.
const char kAwaitingHeaders[] =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
const char kReadingBody[] =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

// A connection that cannot be made in this time will not be made.
constexpr std::chrono::seconds kConnectTimeout{30};

// Keeps SIGPIPE from a write to a closed connection away from the process
// for the exchange (the write's error says the same), without touching the
// process's disposition: the signal is blocked in this thread, and one
// raised meanwhile is taken off before the mask comes back.
class BlockSigpipe {
 public:
  // The mask belongs to the thread, so the object has to be destroyed on the thread that made it.
  // Plain sends pass MSG_NOSIGNAL; writes made inside OpenSSL are the ones that depend on this.
  BlockSigpipe() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &saved_);
  }
  ~BlockSigpipe() {
    // The caller had the signal blocked already, so both the mask and a pending signal are left to
    // the caller.
    if (sigismember(&saved_, SIGPIPE)) return;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      timespec none{};
      // The zero timeout takes the pending signal without waiting. Left in place, it would be
      // delivered as soon as the mask is restored.
      sigtimedwait(&pipe_only, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  BlockSigpipe(const BlockSigpipe&) = delete;
  BlockSigpipe& operator=(const BlockSigpipe&) = delete;

 private:
  sigset_t saved_;
};

// A name lookup on a thread of its own, so that the exchange's deadline and
// context can end the wait; an abandoned lookup cleans up after itself.
struct Lookup {
  // Guards status and result, which the lookup thread writes and Resolve reads.
  std::mutex mu;
  int done_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int status = 0;
  // Owned by this struct until Resolve takes the list and sets this to null.
  addrinfo* result = nullptr;
  ~Lookup() {
    if (result) freeaddrinfo(result);
    if (done_fd >= 0) close(done_fd);
  }
};

class Preparation;

// Everything one exchange owns; released on every path by the destructor.
class Exchange {
 public:
  // `prepared`, when given, is a connection made ahead for the request's
  // host; the exchange takes it instead of dialling when it is sound.
  Exchange(const Request& request, const TransportOptions& options,
           std::chrono::nanoseconds timeout, std::unique_ptr<Preparation> prepared = nullptr);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  error Run();
  // Only the connection of Run: dialled and, for HTTPS, through the
  // handshake; nothing else is written.
  error Connect();
  Response& response() { return response_; }

 private:
  // Wakes the waits of this exchange while it lives when its context ends.
  class ContextWatch {
   public:
    explicit ContextWatch(Exchange& exchange) : ctx_(exchange.request_.ctx) {
      id_ = ctx_.OnDone([waker = exchange.waker_] {
        std::lock_guard<std::mutex> lock(waker->mu);
        uint64_t one = 1;
        if (waker->fd >= 0) (void)!write(waker->fd, &one, sizeof(one));
      });
    }
    ~ContextWatch() { ctx_.Unsubscribe(id_); }
    ContextWatch(const ContextWatch&) = delete;
    ContextWatch& operator=(const ContextWatch&) = delete;

   private:
    const Context& ctx_;
    int id_;
  };

  // Makes the waker's descriptor; see Run.
  error OpenWaker();
  // The TLS context of this exchange's settings (made once per process).
  Result<SSL_CTX*> TlsContext() const;
  // Takes over the prepared connection once its preparation has ended, when
  // it was made and the peer has neither closed it nor written on it; true
  // when taken. The preparation is ended either way.
  bool TakePrepared();
  // Whether a connection that has carried nothing yet is still open and
  // silent on the peer's side.
  bool Unused();
  // Why the exchange cannot go on: its context ended or its time ran out.
  error Ended(bool timed_out) const;
  // Waits until the socket (or `fd`) is ready for `events`; `limit`, when
  // set, ends the wait early with an error of its own.
  error Wait(int fd, short events, std::optional<Clock::time_point> limit = std::nullopt);
  error Resolve(const std::string& host, int port, addrinfo** out);
  error Dial(const std::string& hostname, int port);
  error StartTls(const std::string& hostname);
  error TlsFailure(int code);
  error WriteAll(const std::string& data);
  Result<size_t> Read(char* data, size_t size);
  error Tunnel(const std::string& hostname, int port, const std::string& proxy_auth);

  const Request& request_;
  const TransportOptions& options_;
  std::optional<Clock::time_point> deadline_;
  const TlsLibrary* tls_ = nullptr;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  // Woken when the context ends; see Run.
  struct Waker {
    std::mutex mu;
    int fd = -1;
  };
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  bool headers_done_ = false;
  Response response_;
  std::unique_ptr<Preparation> prepared_;
};

// A connection made ahead of its first request, on a short-lived task of
// its own. Ending it (the destructor) cancels the task, waits for it and
// closes whatever it made without writing to it.
class Preparation {
 public:
  Preparation(const URL& url, const TransportOptions& options, std::chrono::nanoseconds timeout)
      : options_(options) {
    request_.url = url;
    std::tie(request_.ctx, cancel_) = Context::WithCancel(Context::Background());
    exchange_ = std::make_unique<Exchange>(request_, options_, timeout);
  }
  ~Preparation() {
    cancel_();
    if (task_.joinable()) task_.join();
    if (done_fd_ >= 0) close(done_fd_);
  }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;

  // Starts the task; false when it cannot be started (the request then
  // connects as it would have).
  bool Start() {
    if (done_fd_ < 0) return false;
    try {
      task_ = std::thread([this] {
        bool made = false;
        try {
          made = !exchange_->Connect();
        } catch (...) {
          // Whatever went wrong, the request connects on its own.
        }
        made_ = made;
        uint64_t one = 1;
        (void)!write(done_fd_, &one, sizeof(one));
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  bool For(const URL& url) const {
    return url.scheme == request_.url.scheme && url.host == request_.url.host;
  }
  // Readable once the task has ended.
  int done_fd() const { return done_fd_; }
  // The exchange holding the connection once the task has ended, or null
  // when it could not be made.
  Exchange* Made() {
    if (task_.joinable()) task_.join();
    return made_ ? exchange_.get() : nullptr;
  }

 private:
  Request request_;
  std::function<void()> cancel_;
  TransportOptions options_;
  std::unique_ptr<Exchange> exchange_;
  int done_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool made_ = false;  // written by the task before it signals done_fd_
  std::thread task_;
};

Exchange::Exchange(const Request& request, const TransportOptions& options,
                   std::chrono::nanoseconds timeout, std::unique_ptr<Preparation> prepared)
    : request_(request), options_(options), prepared_(std::move(prepared)) {
  if (timeout > std::chrono::nanoseconds::zero()) {
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  }
}

Exchange::~Exchange() {
  prepared_.reset();
  if (ssl_) tls_->SSL_free(ssl_);
  if (fd_ >= 0) close(fd_);
  std::lock_guard<std::mutex> lock(waker_->mu);
  if (waker_->fd >= 0) close(waker_->fd);
  waker_->fd = -1;
}

error Exchange::Ended(bool timed_out) const {
  error err =
      timed_out ? error::New(headers_done_ ? kReadingBody : kAwaitingHeaders) : request_.ctx.Err();
  // The type matters more than the text: RoundTrip discards the response for any other error.
  if (headers_done_) return error::Make<BodyReadError>(err.Error());
  return err;
}

error Exchange::Wait(int fd, short events, std::optional<Clock::time_point> limit) {
  for (;;) {
    // Checked on each pass, before any sleep. The waker merely makes poll return; it is this line
    // that turns the wake-up into an error.
    if (request_.ctx.Err()) return Ended(false);
    int wait_ms = -1;
    if (deadline_) {
      // Rounded up: with 0.3 ms left, rounding down would report a timeout too early, while this
      // sleeps 1 ms and looks again.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
      if (left <= 0) return Ended(true);
      // Keeps the value within an int. A longer wait is not cut short, as the loop works out the
      // rest after poll returns.
      wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    if (limit) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Clock::now()).count();
      // Dial compares against this exact text to tell its own limit from the deadline, so the two
      // must change together.
      if (left <= 0) return error::New("i/o timeout");
      // The nearer of deadline and limit sets the sleep; a negative wait_ms means there is no
      // deadline.
      if (wait_ms < 0 || left < wait_ms) wait_ms = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd, events, 0}, {waker_->fd, POLLIN, 0}};
    int n = poll(fds, 2, wait_ms);
    if (n < 0 && errno != EINTR) return error::New(std::string("poll: ") + std::strerror(errno));
    // Any event will do, errors and hang-ups included: the caller's next socket call then reports
    // what happened. An interrupted or expired poll goes round again.
    if (n > 0 && fds[0].revents) return nullptr;
  }
}

error Exchange::Resolve(const std::string& host, int port, addrinfo** out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  std::string service = std::to_string(port);
  // An address literal needs no lookup, and no thread to wait on one.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, out) == 0) return nullptr;
  // An IPv6 address with a zone the C library takes only on link-local
  // addresses ("::1%lo"): the zone names the interface of any address.
  if (size_t zone = host.find('%'); zone != std::string::npos) {
    unsigned index = if_nametoindex(host.c_str() + zone + 1);
    if (index == 0) index = static_cast<unsigned>(std::atoi(host.c_str() + zone + 1));
    std::string address = host.substr(0, zone);
    if (index != 0 && getaddrinfo(address.c_str(), service.c_str(), &hints, out) == 0) {
      for (addrinfo* a = *out; a; a = a->ai_next) {
        if (a->ai_family == AF_INET6) {
          reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_scope_id = index;
        }
      }
      return nullptr;
    }
  }

  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  auto lookup = std::make_shared<Lookup>();
  if (lookup->done_fd < 0) return error::New(std::string("eventfd: ") + std::strerror(errno));
  std::thread([lookup, host, service, hints] {
    addrinfo* result = nullptr;
    int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
    std::lock_guard<std::mutex> lock(lookup->mu);
    lookup->status = status;
    lookup->result = result;
    uint64_t one = 1;
    (void)!write(lookup->done_fd, &one, sizeof(one));
  }).detach();
  if (error err = Wait(lookup->done_fd, POLLIN)) return err;
  std::lock_guard<std::mutex> lock(lookup->mu);
  if (lookup->status == EAI_AGAIN) {
    // The name server did not answer in time (or failed for now): not a
    // verdict on the name.
    return error::New("dial tcp: lookup " + host +
                      ": i/o timeout (the name server did not answer)");
  }
  if (lookup->status != 0 || !lookup->result) {
    return error::New("dial tcp: lookup " + host + ": no such host");
  }
  *out = lookup->result;
  lookup->result = nullptr;
  return nullptr;
}

error Exchange::Dial(const std::string& hostname, int port) {
  if (prepared_) {
    if (error err = Wait(prepared_->done_fd(), POLLIN)) return err;
    if (TakePrepared()) return nullptr;
  }
  addrinfo* addresses = nullptr;
  if (error err = Resolve(hostname, port, &addresses)) return err;
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(addresses, freeaddrinfo);
  std::string address = hostname;
  int failure = ECONNREFUSED;
  for (addrinfo* a = addresses; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* ip =
        a->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    inet_ntop(a->ai_family, ip, text, sizeof(text));
    address = text;
    int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    int status = connect(fd, a->ai_addr, a->ai_addrlen);
    if (status != 0 && errno == EINPROGRESS) {
      if (error err = Wait(fd, POLLOUT, Clock::now() + kConnectTimeout)) {
        close(fd);
        if (err.Error() == "i/o timeout") {
          std::string shown =
              address.find(':') != std::string::npos ? "[" + address + "]" : address;
          return error::New("dial tcp " + shown + ":" + std::to_string(port) + ": i/o timeout");
        }
        return err;
      }
      socklen_t length = sizeof(failure);
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
      status = failure == 0 ? 0 : -1;
    } else if (status != 0) {
      failure = errno;
    }
    if (status == 0) {
      // Requests go out in one write; nothing is gained by holding it back.
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      fd_ = fd;
      return nullptr;
    }
    close(fd);
  }
  if (address.find(':') != std::string::npos) address = "[" + address + "]";
  std::string reason = std::strerror(failure);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
  return error::New("dial tcp " + address + ":" + std::to_string(port) + ": connect: " + reason);
}

// Looks for the most specific reason first: OpenSSL's error queue, then errno for a failed system
// call, then a plain end of stream. The queue is emptied so nothing is left for a later call.
error Exchange::TlsFailure(int code) {
  char text[256] = {};
  unsigned long queued = tls_->ERR_get_error();
  tls_->ERR_clear_error();
  if (queued != 0) {
    tls_->ERR_error_string_n(queued, text, sizeof(text));
    return error::New(std::string("tls: ") + text);
  }
  if (code == SSL_ERROR_SYSCALL && errno != 0) {
    return error::New(std::string("tls: ") + std::strerror(errno));
  }
  return error::New(headers_done_ || !ssl_ ? "unexpected EOF" : "EOF");
}

error Exchange::StartTls(const std::string& hostname) {
  if (ssl_) return nullptr;  // a prepared connection comes with its session
  auto [context, err] = TlsContext();
  if (err) return err;
  ssl_ = tls_->SSL_new(context);
  if (!ssl_ || tls_->SSL_set_fd(ssl_, fd_) != 1) return error::New("tls: cannot start TLS");
  PeerName peer = TlsPeerName(hostname);
  if (!peer.is_ip) {
    tls_->SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(peer.name.c_str()));
  }
  if (!options_.insecure_skip_verify) {
    // Names are matched against the certificate's DNS names only, never its
    // subject's common name, and a wildcard stands for a whole label.
    X509_VERIFY_PARAM* param = tls_->SSL_get0_param(ssl_);
    tls_->X509_VERIFY_PARAM_set_hostflags(
        param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    int set = peer.is_ip ? tls_->X509_VERIFY_PARAM_set1_ip_asc(param, peer.name.c_str())
                         : tls_->SSL_set1_host(ssl_, peer.name.c_str());
    if (set != 1) return error::New("tls: cannot check the server's name " + Quote(peer.name));
  }
  for (;;) {
    tls_->ERR_clear_error();
    int status = tls_->SSL_connect(ssl_);
    if (status == 1) return nullptr;
    int code = tls_->SSL_get_error(ssl_, status);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
      if (error err = Wait(fd_, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return err;
      continue;
    }
    long verified = tls_->SSL_get_verify_result(ssl_);
    if (!options_.insecure_skip_verify && verified != X509_V_OK) {
      tls_->ERR_clear_error();
      std::string text =
          std::string("tls: failed to verify certificate: SSL certificate problem: ") +
          tls_->X509_verify_cert_error_string(verified);
      // A trust bundle that cannot be read is the likelier cause: name it.
      std::string bundle = Getenv("SSL_CERT_FILE");
      if (!bundle.empty() && access(bundle.c_str(), R_OK) != 0) {
        std::string reason = std::strerror(errno);
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        text += " (SSL_CERT_FILE " + Quote(bundle) + ": " + reason + ")";
      }
      return error::New(text);
    }
    return TlsFailure(code);
  }
}

error Exchange::WriteAll(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    if (ssl_) {
      tls_->ERR_clear_error();
      // After a wait this repeats with the same pointer and length, as done has not moved; OpenSSL
      // requires that of a retried write.
      int n = tls_->SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      int code = tls_->SSL_get_error(ssl_, n);
      if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) return TlsFailure(code);
      if (error err = Wait(fd_, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return err;
    } else {
      ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      // A partial send is normal on a non-blocking socket; the loop goes on from the first unsent
      // byte.
      if (n >= 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return error::New(std::string("write: ") + std::strerror(errno));
      }
      if (error err = Wait(fd_, POLLOUT)) return err;
    }
  }
  return nullptr;
}

// Returns at least one byte, or 0 without an error at the end of the stream. ResponseReader and
// Tunnel both rely on that zero, so size must not be 0.
Result<size_t> Exchange::Read(char* data, size_t size) {
  for (;;) {
    if (ssl_) {
      tls_->ERR_clear_error();
      int n = tls_->SSL_read(ssl_, data, static_cast<int>(size));
      if (n > 0) return {static_cast<size_t>(n), nullptr};
      int code = tls_->SSL_get_error(ssl_, n);
      // The peer's close_notify. With SSL_OP_IGNORE_UNEXPECTED_EOF set on the context, a bare
      // close arrives here as well.
      if (code == SSL_ERROR_ZERO_RETURN) return {0, nullptr};
      if (code == SSL_ERROR_SYSCALL && errno == 0) return {0, nullptr};
      if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
        return {0, TlsFailure(code)};
      }
      if (error err = Wait(fd_, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return {0, err};
    } else {
      ssize_t n = recv(fd_, data, size, 0);
      if (n >= 0) return {static_cast<size_t>(n), nullptr};
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return {0, error::New("read: connection reset by peer")};
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return {0, error::New(std::string("read: ") + std::strerror(errno))};
      }
      if (error err = Wait(fd_, POLLIN)) return {0, err};
    }
  }
}

// Asks the proxy for a tunnel to the request's host, the connection's TLS
// then runs through it end to end.
error Exchange::Tunnel(const std::string& hostname, int port, const std::string& proxy_auth) {
  // An IPv6 zone is written escaped, as in a URL ("[fe80::1%25lo]").
  std::string host = hostname;
  if (size_t zone = host.find('%'); zone != std::string::npos) host.insert(zone + 1, "25");
  std::string authority =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  if (error err = WriteAll("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
                           proxy_auth + "\r\n")) {
    return err;
  }
  // What follows the proxy's head belongs to the TLS handshake.
  return ReadConnectAnswer([this](char* data, size_t size) { return Read(data, size); });
}

error Exchange::Run() {
  const URL& url = request_.url;
  bool https = url.scheme == "https";
  std::string hostname = URLHostname(url);
  auto [port, port_err] = URLPort(url);
  if (port_err) return port_err;

  std::optional<Proxy> proxy;
  if (options_.proxy_from_environment) {
    auto [found, err] = ProxyFromEnvironment(url);
    if (err) return err;
    proxy = found;
  }
  std::string proxy_auth;
  if (proxy && !proxy->authorization.empty()) {
    proxy_auth = "Proxy-Authorization: " + proxy->authorization + "\r\n";
  }

  if (error err = OpenWaker()) return err;
  ContextWatch watch(*this);
  BlockSigpipe block_sigpipe;

  // OpenSSL is made ready once the connection stands: a preparation that
  // runs meanwhile (see Connect) loads it while this connection is made.
  if (!proxy) {
    if (error err = Dial(hostname, port)) return err;
  } else {
    if (error err = Dial(proxy->hostname, proxy->port)) {
      return error::New("proxyconnect tcp: " + err.Error());
    }
    if (https) {
      if (error err = Tunnel(hostname, port, proxy_auth)) return err;
    }
  }
  if (https) {
    auto [tls, err] = LoadTls();
    if (err) return err;
    tls_ = tls;
    if (error err = StartTls(hostname)) return err;
  }

  // Through a proxy without a tunnel the request line carries the whole URL.
  std::string target = RequestTarget(url);
  if (proxy && !https) target = url.scheme + "://" + url.host + target;
  std::string extra = proxy && !https ? proxy_auth : "";
  // Credentials in the URL become Basic authorisation, unless the request
  // brings its own.
  bool has_authorization = std::any_of(
      request_.header.begin(), request_.header.end(),
      [](const auto& entry) { return strcasecmp(entry.first.c_str(), "Authorization") == 0; });
  if (!url.user.empty() && !has_authorization) {
    extra +=
        "Authorization: Basic " + base64::StdEncode(url.Username() + ":" + url.Password()) + "\r\n";
  }
  if (error err = WriteAll(RequestHead(request_, target, options_.disable_keep_alives, extra) +
                           request_.body)) {
    return err;
  }

  ResponseReader reader([this](char* data, size_t size) { return Read(data, size); });
  if (error err = reader.ReadHead(&response_)) return err;
  headers_done_ = true;
  return reader.ReadBody(request_.method, &response_);
}

Result<SSL_CTX*> Exchange::TlsContext() const {
  return ClientContext(*tls_, options_.insecure_skip_verify, Getenv("SSL_CERT_FILE"),
                       Getenv("SSL_CERT_DIR"));
}

error Exchange::OpenWaker() {
  // Wakes the waits when the context ends. The descriptor is closed under
  // the lock, so a late wake-up never writes to a reused one.
  std::lock_guard<std::mutex> lock(waker_->mu);
  waker_->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (waker_->fd < 0) return error::New(std::string("eventfd: ") + std::strerror(errno));
  return nullptr;
}

error Exchange::Connect() {
  const URL& url = request_.url;
  bool https = url.scheme == "https";
  std::string hostname = URLHostname(url);
  auto [port, port_err] = URLPort(url);
  if (port_err) return port_err;
  if (error err = OpenWaker()) return err;
  ContextWatch watch(*this);
  BlockSigpipe block_sigpipe;
  if (https) {
    // OpenSSL and its context (the trust store read) are made ready here
    // first, while the exchange running meanwhile waits for its own
    // connection, which then finds them ready.
    auto [tls, err] = LoadTls();
    if (err) return err;
    tls_ = tls;
    if (error context_err = TlsContext().second) return context_err;
  }
  if (error err = Dial(hostname, port)) return err;
  if (https) return StartTls(hostname);
  return nullptr;
}

bool Exchange::Unused() {
  if (ssl_) {
    // Records that came after the handshake (session tickets) are taken in
    // here; anything else from the peer, or its close, means the connection
    // is no longer fit for a request.
    char byte;
    tls_->ERR_clear_error();
    int n = tls_->SSL_read(ssl_, &byte, 1);
    bool unused = n <= 0 && tls_->SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ;
    tls_->ERR_clear_error();
    return unused;
  }
  char byte;
  ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool Exchange::TakePrepared() {
  std::unique_ptr<Preparation> prepared = std::move(prepared_);
  Exchange* made = prepared->Made();
  if (!made || !made->Unused()) return false;
  std::swap(fd_, made->fd_);
  std::swap(ssl_, made->ssl_);
  if (ssl_) tls_ = made->tls_;
  return true;
}

// Whether the exchange goes to the host itself, not through a proxy: only
// such a connection can be made ahead of its request.
bool Direct(const URL& url, const TransportOptions& options) {
  if (!options.proxy_from_environment) return true;
  auto [proxy, err] = ProxyFromEnvironment(url);
  return !err && !proxy;
}

class SocketTransport : public Transport {
 public:
  explicit SocketTransport(const TransportOptions& options) : options_(options) {}

  Result<Response> RoundTrip(const Request& request, std::chrono::nanoseconds timeout) override {
    bool is_http = request.url.scheme == "http" || request.url.scheme == "https";
    if (is_http) {
      if (error err = CheckHeader(request.header)) return {Response(), err};
    }
    if (error err = request.ctx.Err()) return {Response(), err};
    if (!is_http) {
      return {Response(), error::New("unsupported protocol scheme " + Quote(request.url.scheme))};
    }
    if (request.url.host.empty()) return {Response(), error::New("http: no Host in request URL")};
    std::unique_ptr<Preparation> prepared;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (prepared_ && prepared_->For(request.url) && Direct(request.url, options_)) {
        prepared = std::move(prepared_);
      }
    }
    Exchange exchange(request, options_, timeout, std::move(prepared));
    error failed = exchange.Run();
    if (failed && !failed.As<BodyReadError>()) return {Response(), failed};
    return {std::move(exchange.response()), failed};
  }

  void Prepare(const URL& url, std::chrono::nanoseconds timeout) override {
    if ((url.scheme != "http" && url.scheme != "https") || url.host.empty()) return;
    if (!Direct(url, options_)) return;
    auto prepared = std::make_unique<Preparation>(url, options_, timeout);
    if (!prepared->Start()) return;
    std::unique_ptr<Preparation> replaced;
    std::lock_guard<std::mutex> lock(mu_);
    replaced = std::move(prepared_);
    prepared_ = std::move(prepared);
  }

  void DropPrepared() override {
    std::unique_ptr<Preparation> dropped;
    std::lock_guard<std::mutex> lock(mu_);
    dropped = std::move(prepared_);
  }

 private:
  TransportOptions options_;
  std::mutex mu_;
  std::unique_ptr<Preparation> prepared_;
};

}  // namespace

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
  return std::make_shared<SocketTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  // Made on the first call, once even if threads race for it, and then shared by all callers.
  static const std::shared_ptr<Transport> transport = NewTransport(TransportOptions());
  return transport;
}

}  // namespace platform::http
