#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/http/curl_library.h"
#include "platform/http/http.h"
#include "platform/http/token.h"
#include "platform/os.h"
#include "platform/strconv.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

const char kAwaitingHeaders[] =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
const char kReadingBody[] =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

// No answer of the service or the identity service comes near these; a
// larger one is refused before it can exhaust memory.
constexpr size_t kMaxBody = size_t{8} << 20;
const char kBodyTooLarge[] = "response body too large (over 8 MiB)";
constexpr size_t kMaxHeader = size_t{256} << 10;
const char kHeaderTooLarge[] = "response header too large";
// A connection that cannot be made in this time will not be made.
constexpr std::chrono::milliseconds kConnectTimeout{30000};

// The host name of a URL's host[:port], without brackets.
std::string Hostname(const std::string& host) {
  if (!host.empty() && host[0] == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.rfind(':'));
}

// The port written after the host, else the scheme's own.
long Port(const URL& url) {
  size_t colon = url.host.rfind(':');
  size_t bracket = url.host.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    return std::atol(url.host.c_str() + colon + 1);
  }
  return url.scheme == "https" ? 443 : 80;
}

// Refuses a header that would not reach the server as one header line: a
// name that is not a token, or a value with a control byte (CR and LF would
// start a header of their own). The value stays out of the text: it may be a
// secret.
error CheckHeader(const Header& header) {
  for (const auto& [name, values] : header) {
    if (!IsToken(name)) return error::New("net/http: invalid header field name " + Quote(name));
    for (const std::string& value : values) {
      for (unsigned char c : value) {
        if ((c < ' ' && c != '\t') || c == 0x7f) {
          return error::New("net/http: invalid header field value for " + Quote(name));
        }
      }
    }
  }
  return nullptr;
}

// A dotted-quad IPv4 address (four decimal parts of at most 255, no
// leading zeros) into `out`.
bool ParseIPv4(std::string_view text, uint8_t out[4]) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return false;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    int value = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    out[part] = static_cast<uint8_t>(value);
    text.remove_prefix(digits);
  }
  return text.empty();
}

// An IPv6 address in any of its text forms (with "::" and an IPv4 tail)
// into `out`.
bool ParseIPv6(std::string_view text, uint8_t out[16]) {
  uint8_t bytes[16] = {};
  int n = 0;
  int gap = -1;
  if (text.starts_with("::")) {
    gap = 0;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    if (n == 16) return false;
    // An IPv4 tail fills the last four bytes.
    if (text.find('.') != std::string_view::npos && text.find(':') == std::string_view::npos) {
      if (n > 12 || !ParseIPv4(text, bytes + n)) return false;
      n += 4;
      break;
    }
    size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits]))) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[digits])));
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      if (++digits > 4) return false;
    }
    if (digits == 0) return false;
    bytes[n++] = static_cast<uint8_t>(value >> 8);
    bytes[n++] = static_cast<uint8_t>(value);
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':') return false;
    text.remove_prefix(1);
    if (!text.empty() && text[0] == ':') {
      if (gap >= 0) return false;
      gap = n;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return false;
    }
  }
  if (gap < 0 && n != 16) return false;
  if (gap >= 0 && n == 16) return false;
  int tail = n - (gap < 0 ? n : gap);
  std::fill(out, out + 16, 0);
  std::copy(bytes, bytes + (n - tail), out);
  std::copy(bytes + (n - tail), bytes + n, out + 16 - tail);
  return true;
}

// Loopback hosts never use a proxy: "localhost", 127.0.0.0/8 and ::1 (also
// written as an IPv4-mapped address). A name that merely starts with "127."
// is a name like any other.
bool IsLoopback(const std::string& hostname) {
  if (strcasecmp(hostname.c_str(), "localhost") == 0) return true;
  uint8_t v4[4];
  if (ParseIPv4(hostname, v4)) return v4[0] == 127;
  std::string_view address = hostname;
  address = address.substr(0, address.find('%'));  // a zone names the interface only
  uint8_t v6[16];
  if (!ParseIPv6(address, v6)) return false;
  static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(v6, v6 + 16, kLoopback)) return true;
  return std::equal(v6, v6 + 12, kMapped) && v6[12] == 127;
}

std::string FirstEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = Getenv(name);
    if (!value.empty()) return value;
  }
  return "";
}

// Everything one exchange owns; released on every path by the destructor.
class Exchange {
 public:
  explicit Exchange(const CurlLibrary& curl) : curl_(curl) {}
  ~Exchange() {
    if (multi_ && easy_) curl_.multi_remove_handle(multi_, easy_);
    if (multi_) curl_.multi_cleanup(multi_);
    if (easy_) curl_.easy_cleanup(easy_);
    if (headers_) curl_.slist_free_all(headers_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  error Run(const Request& request, const TransportOptions& options,
            std::chrono::nanoseconds timeout);
  Response& response() { return response_; }

 private:
  template <class T>
  void Option(CURLoption option, T value) {
    if (setopt_failed_ == CURLE_OK) setopt_failed_ = curl_.easy_setopt(easy_, option, value);
  }
  void AddHeader(const std::string& line) {
    if (curl_slist* list = curl_.slist_append(headers_, line.c_str())) {
      headers_ = list;
    } else {
      setopt_failed_ = CURLE_OUT_OF_MEMORY;
    }
  }
  void Configure(const Request& request, const TransportOptions& options);
  void ConfigureProxy(const URL& url, const TransportOptions& options);
  error Perform(const Context& ctx, std::chrono::nanoseconds timeout);
  error Failure(CURLcode code, const URL& url);

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  const CurlLibrary& curl_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  CURLcode setopt_failed_ = CURLE_OK;
  char error_text_[CURL_ERROR_SIZE] = {};
  std::string url_text_;
  Response response_;
  bool headers_done_ = false;
  size_t header_bytes_ = 0;
  bool header_too_large_ = false;
  bool body_too_large_ = false;
};

size_t Exchange::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  // Interim answers count too: a server must not stream header lines for ever.
  exchange->header_bytes_ += size * count;
  if (exchange->header_bytes_ > kMaxHeader) {
    exchange->header_too_large_ = true;
    return 0;  // libcurl ends the exchange with a write error
  }
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Response& response = exchange->response_;
  if (line.rfind("HTTP/", 0) == 0) {
    // Each answer starts afresh: an interim 100 answer may come first.
    response = Response();
    size_t blank = line.find(' ');
    response.status = blank == std::string::npos ? "" : line.substr(blank + 1);
    response.status_code = std::atoi(response.status.c_str());
  } else if (line.empty()) {
    exchange->headers_done_ = response.status_code >= 200;
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    response.header.Add(line.substr(0, colon), value);
  }
  return size * count;
}

size_t Exchange::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  std::string& body = exchange->response_.body;
  if (size * count > kMaxBody - body.size()) {
    exchange->body_too_large_ = true;
    return 0;  // libcurl ends the exchange with a write error
  }
  body.append(data, size * count);
  return size * count;
}

void Exchange::ConfigureProxy(const URL& url, const TransportOptions& options) {
  std::string proxy;
  std::string no_proxy = "*";
  if (options.proxy_from_environment && !IsLoopback(Hostname(url.host))) {
    if (url.scheme == "https") {
      proxy = FirstEnv({"HTTPS_PROXY", "https_proxy"});
    } else if (Getenv("REQUEST_METHOD").empty()) {
      proxy = FirstEnv({"HTTP_PROXY", "http_proxy"});
    } else {
      // In a CGI process HTTP_PROXY may come from a request's "Proxy" header.
      proxy = Getenv("http_proxy");
    }
    no_proxy = FirstEnv({"NO_PROXY", "no_proxy"});
  }
  // Set both explicitly so libcurl never reads the environment on its own.
  Option(CURLOPT_PROXY, proxy.c_str());
  Option(CURLOPT_NOPROXY, no_proxy.c_str());
}

void Exchange::Configure(const Request& request, const TransportOptions& options) {
  url_text_ = request.url.String();
  Option(CURLOPT_URL, url_text_.c_str());
  // Escaped segments ("%2F", "..") must reach the server as built.
  Option(CURLOPT_PATH_AS_IS, 1L);
  Option(CURLOPT_PROTOCOLS_STR, "http,https");
  Option(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Option(CURLOPT_NOSIGNAL, 1L);
  Option(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  Option(CURLOPT_ERRORBUFFER, error_text_);
  // No connection outlives its exchange.
  Option(CURLOPT_FRESH_CONNECT, 1L);
  Option(CURLOPT_FORBID_REUSE, 1L);
  Option(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  Option(CURLOPT_HEADERDATA, static_cast<void*>(this));
  Option(CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
  Option(CURLOPT_WRITEDATA, static_cast<void*>(this));
  ConfigureProxy(request.url, options);

  if (options.insecure_skip_verify) {
    Option(CURLOPT_SSL_VERIFYPEER, 0L);
    Option(CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    // Like the platform's trust store: these replace the system bundle.
    std::string file = Getenv("SSL_CERT_FILE");
    std::string dir = Getenv("SSL_CERT_DIR");
    if (!file.empty()) Option(CURLOPT_CAINFO, file.c_str());
    if (!dir.empty()) Option(CURLOPT_CAPATH, dir.c_str());
  }

  const std::string& method = request.method;
  bool send_body =
      !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    Option(CURLOPT_NOBODY, 1L);
  } else if (send_body) {
    Option(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    Option(CURLOPT_POSTFIELDS, request.body.data());
  }
  if (method != (method == "HEAD" ? "HEAD" : send_body ? "POST" : "GET")) {
    Option(CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  bool has_accept = false;
  bool has_content_type = false;
  for (const auto& [name, values] : request.header) {
    has_accept |= strcasecmp(name.c_str(), "Accept") == 0;
    has_content_type |= strcasecmp(name.c_str(), "Content-Type") == 0;
    // "Name;" is libcurl's way to send a header with an empty value.
    for (const std::string& value : values)
      AddHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  // libcurl would add these by itself; the request carries only its own.
  if (!has_accept) AddHeader("Accept:");
  if (!has_content_type) AddHeader("Content-Type:");
  AddHeader("Expect:");
  if (options.disable_keep_alives) AddHeader("Connection: close");
  Option(CURLOPT_HTTPHEADER, headers_);
}

error Exchange::Failure(CURLcode code, const URL& url) {
  if (body_too_large_) return error::Make<BodyReadError>(kBodyTooLarge);
  // libcurl itself refuses a single header line that is too long as "out of
  // memory", and all headers together past its own limit: that is the
  // server's doing, not ours.
  if (header_too_large_ || (code == CURLE_OUT_OF_MEMORY && !headers_done_) ||
      std::strncmp(error_text_, "Too large response headers", 26) == 0) {
    return error::New(kHeaderTooLarge);
  }
  switch (code) {
    case CURLE_COULDNT_CONNECT: {
      long os_errno = 0;
      char* ip = nullptr;
      long ip_port = 0;
      curl_.easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_errno);
      curl_.easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip);
      curl_.easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &ip_port);
      std::string address = ip && *ip ? std::string(ip) : Hostname(url.host);
      if (address.find(':') != std::string::npos) address = "[" + address + "]";
      if (ip_port == 0) ip_port = Port(url);
      std::string reason = os_errno ? std::strerror(static_cast<int>(os_errno)) : error_text_;
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
      return error::New("dial tcp " + address + ":" + std::to_string(ip_port) +
                        ": connect: " + reason);
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return error::New("dial tcp: lookup " + Hostname(url.host) + ": no such host");
    case CURLE_GOT_NOTHING:
      return error::New("EOF");
    case CURLE_PARTIAL_FILE:
      return error::Make<BodyReadError>("unexpected EOF");
    case CURLE_PEER_FAILED_VERIFICATION:
      return error::New(std::string("tls: failed to verify certificate: ") + error_text_);
    default: {
      std::string text = error_text_[0] ? error_text_ : curl_.easy_strerror(code);
      if (headers_done_) return error::Make<BodyReadError>(text);
      return error::New(text);
    }
  }
}

error Exchange::Perform(const Context& ctx, std::chrono::nanoseconds timeout) {
  if (curl_.multi_add_handle(multi_, easy_) != CURLM_OK) {
    return error::New("libcurl: cannot start the exchange");
  }
  std::optional<Clock::time_point> deadline;
  if (timeout > std::chrono::nanoseconds::zero()) {
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  }
  // Wakes the poll below when the context ends; cleared before the multi
  // handle goes away so a late wake-up never touches a freed handle.
  struct Waker {
    std::mutex mu;
    CURLM* multi;
  };
  auto waker = std::make_shared<Waker>();
  waker->multi = multi_;
  const CurlLibrary& curl = curl_;
  int subscription = ctx.OnDone([waker, &curl] {
    std::lock_guard<std::mutex> lock(waker->mu);
    if (waker->multi) curl.multi_wakeup(waker->multi);
  });
  error err;
  for (;;) {
    int running = 0;
    if (curl_.multi_perform(multi_, &running) != CURLM_OK) {
      err = error::New("libcurl: exchange failed");
      break;
    }
    if (running == 0) break;
    if (error ended = ctx.Err()) {
      err = headers_done_ ? error::Make<BodyReadError>(ended.Error()) : ended;
      break;
    }
    int wait_ms = 1000;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        err =
            headers_done_ ? error::Make<BodyReadError>(kReadingBody) : error::New(kAwaitingHeaders);
        break;
      }
      if (left < wait_ms) wait_ms = static_cast<int>(left);
    }
    curl_.multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }
  ctx.Unsubscribe(subscription);
  {
    std::lock_guard<std::mutex> lock(waker->mu);
    waker->multi = nullptr;
  }
  return err;
}

error Exchange::Run(const Request& request, const TransportOptions& options,
                    std::chrono::nanoseconds timeout) {
  easy_ = curl_.easy_init();
  multi_ = curl_.multi_init();
  if (!easy_ || !multi_) return error::New("libcurl: cannot create a handle");
  Configure(request, options);
  if (setopt_failed_ != CURLE_OK) {
    return error::New(std::string("libcurl: ") + curl_.easy_strerror(setopt_failed_));
  }
  if (error err = Perform(request.ctx, timeout)) return err;
  int queued = 0;
  CURLcode result = CURLE_OK;
  while (CURLMsg* message = curl_.multi_info_read(multi_, &queued)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  if (result != CURLE_OK) return Failure(result, request.url);
  return nullptr;
}

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(const TransportOptions& options) : options_(options) {}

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
    auto [curl, err] = LoadCurl();
    if (err) return {Response(), err};
    Exchange exchange(*curl);
    error failed = exchange.Run(request, options_, timeout);
    if (failed && !failed.As<BodyReadError>()) return {Response(), failed};
    return {std::move(exchange.response()), failed};
  }

 private:
  TransportOptions options_;
};

}  // namespace

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
  return std::make_shared<CurlTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  static const std::shared_ptr<Transport> transport = NewTransport(TransportOptions());
  return transport;
}

}  // namespace platform::http
