#pragma once

// HTTP/1.1 on the wire, apart from sockets: the request head the transport
// sends, the answer it reads back, and which hosts bypass a proxy.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/http/http.h"

namespace platform::http {

// Limits on what an answer may hold. The head limit holds for the final
// head and for each interim one; trailers have a limit of their own, and
// all the bytes of one answer (heads, framing and body) are capped, so a
// server cannot make an exchange read or keep more than that.
constexpr size_t kMaxResponseHead = size_t{128} << 10;
constexpr size_t kMaxResponseBody = 8 << 20;
constexpr size_t kMaxTrailers = size_t{128} << 10;
constexpr int kMaxInterimHeads = 5;
constexpr size_t kMaxResponseBytes = 2 * kMaxResponseBody + 8 * kMaxResponseHead;

// The request line and header lines, ending in the blank line. `target` is
// what follows the method (a path, or the whole URL for a proxy). Only the
// request's own headers go out, with Host, Content-Length when a body is
// sent, "Connection: close" when asked and `extra` lines ("Name: value\r\n").
std::string RequestHead(const Request& request, const std::string& target, bool close,
                        const std::string& extra);

// The origin-form target: escaped path (or "/") and query, as built.
std::string RequestTarget(const URL& url);

// Reads a proxy's answer to CONNECT one byte at a time (what follows its
// head belongs to the tunnel): nullptr for a 2xx answer, else why not.
error ReadConnectAnswer(const std::function<Result<size_t>(char* data, size_t size)>& read);

// Reads one answer from a byte stream. `read` fills up to `size` bytes and
// returns how many, 0 at the end of the stream.
class ResponseReader {
 public:
  using ReadFunc = std::function<Result<size_t>(char* data, size_t size)>;
  explicit ResponseReader(ReadFunc read) : read_(std::move(read)) {}

  // Reads the status line and headers, skipping a few interim (1xx)
  // answers. Lines end in LF, with or without a CR before it. Errors: "EOF"
  // when the stream ends before any byte, "unexpected EOF" within a head,
  // "response header too large", a malformed status line (quoted), or a
  // framing the body cannot be read by (differing Content-Length values, a
  // transfer coding other than chunked).
  error ReadHead(Response* response);
  // Reads the body the head announces (none for HEAD, 1xx, 204 and 304;
  // chunked, a Content-Length, else up to the end of the stream). Its
  // errors are BodyReadErrors: "unexpected EOF" when the stream ends early,
  // "response body too large (over 8 MiB)", or the stream's own.
  error ReadBody(const std::string& method, Response* response);

  // The most bytes the reader held at once, for checks of its bound.
  size_t peak_buffer() const { return peak_; }

 private:
  // Appends more of the stream to buffer_, dropping what was consumed;
  // false at its end.
  Result<bool> Fill();
  // One line up to LF (a CR before it dropped), at most `limit` bytes.
  error ReadLine(size_t limit, std::string* out);
  error ReadChunked(Response* response);

  ReadFunc read_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t total_ = 0;
  size_t peak_ = 0;
  bool received_ = false;
  bool chunked_ = false;
  std::optional<size_t> length_;
};

}  // namespace platform::http
