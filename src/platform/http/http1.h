#pragma once

// HTTP/1.1 on the wire, apart from sockets: the request head the transport
// sends, the answer it reads back, and which hosts bypass a proxy.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/http/http.h"

namespace platform::http {

// Limits on what an answer may hold.
constexpr size_t kMaxResponseHead = size_t{128} << 10;
constexpr size_t kMaxResponseBody = 8 << 20;

// The request line and header lines, ending in the blank line. `target` is
// what follows the method (a path, or the whole URL for a proxy). Only the
// request's own headers go out, with Host, Content-Length when a body is
// sent, "Connection: close" when asked and `extra` lines ("Name: value\r\n").
std::string RequestHead(const Request& request, const std::string& target, bool close,
                        const std::string& extra);

// The origin-form target: escaped path (or "/") and query, as built.
std::string RequestTarget(const URL& url);

// Whether a NO_PROXY list (commas or blanks between entries) names the
// host: "*" names every host, an entry names itself and its subdomains (a
// leading dot is optional), an IPv4 entry with "/bits" a network.
bool NoProxyMatches(const std::string& no_proxy, const std::string& hostname);

// Reads one answer from a byte stream. `read` fills up to `size` bytes and
// returns how many, 0 at the end of the stream.
class ResponseReader {
 public:
  using ReadFunc = std::function<Result<size_t>(char* data, size_t size)>;
  explicit ResponseReader(ReadFunc read) : read_(std::move(read)) {}

  // Reads the status line and headers, skipping interim (1xx) answers.
  // Errors: "EOF" when the stream ends before any byte, "unexpected EOF"
  // within a head, "response header too large", or a malformed status line.
  error ReadHead(Response* response);
  // Reads the body the head announces (none for HEAD, 1xx, 204 and 304;
  // chunked, a Content-Length, else up to the end of the stream). Its
  // errors are BodyReadErrors: "unexpected EOF" when the stream ends early,
  // "response body too large (over 8 MiB)", or the stream's own.
  error ReadBody(const std::string& method, Response* response);

 private:
  // Appends more of the stream to buffer_; false at its end.
  Result<bool> Fill();
  error ReadChunked(Response* response);

  ReadFunc read_;
  std::string buffer_;
  size_t pos_ = 0;
  bool received_ = false;
};

}  // namespace platform::http
