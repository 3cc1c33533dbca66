/*
 * Builds the text of a request, parses the answer out of a byte stream, and tests hosts against a
 * NO_PROXY list. ResponseReader pulls bytes through read_ into buffer_, with pos_ marking the
 * first byte not yet consumed, so body bytes that arrive along with the head are still there for
 * the body. ReadHead has to succeed before ReadBody, which picks the body's framing from the
 * method, status code and headers. Head failures are plain errors, body failures are
 * BodyReadErrors.
 */
#include "platform/http/http1.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/strconv.h"

namespace platform::http {
namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") + 1 - begin);
}

// Compares without case because names written straight into the map keep their spelling, and
// Header::Get("Host") would miss a key "HOST".
bool HasHeader(const Header& header, const char* name) {
  return std::any_of(header.begin(), header.end(),
                     [name](const auto& entry) { return strcasecmp(entry.first.c_str(), name) == 0; });
}

// Whether `hostname` lies in the IPv4 network "a.b.c.d/bits".
bool InNetwork(const std::string& network, const std::string& hostname) {
  size_t slash = network.find('/');
  in_addr net{}, host{};
  if (inet_pton(AF_INET, network.substr(0, slash).c_str(), &net) != 1 ||
      inet_pton(AF_INET, hostname.c_str(), &host) != 1) {
    return false;
  }
  int bits = slash == std::string::npos ? 32 : std::atoi(network.c_str() + slash + 1);
  if (bits <= 0) return bits == 0;
  if (bits > 32) return false;
  // For /8 this is ~0x00ffffff = 0xff000000. A 32-bit value must not be shifted by 32 bits, and
  // the returns above leave only 1 to 32 here.
  uint32_t mask = bits == 32 ? 0xffffffffu : ~(0xffffffffu >> bits);
  return (ntohl(net.s_addr) & mask) == (ntohl(host.s_addr) & mask);
}

error BodyError(const std::string& text) { return error::Make<BodyReadError>(text); }

}  // namespace

std::string RequestTarget(const URL& url) {
  std::string target = url.EscapedPath();
  if (target.empty()) target = "/";
  // With force_query set, a lone '?' is written even when the query is empty.
  if (!url.raw_query.empty() || url.force_query) target += "?" + url.raw_query;
  return target;
}

std::string RequestHead(const Request& request, const std::string& target, bool close,
                        const std::string& extra) {
  const std::string& method = request.method;
  std::string head = method + " " + target + " HTTP/1.1\r\n";
  if (!HasHeader(request.header, "Host")) head += "Host: " + request.url.host + "\r\n";
  for (const auto& [name, values] : request.header) {
    for (const std::string& value : values) {
      head += value.empty() ? name + ":\r\n" : name + ": " + value + "\r\n";
    }
  }
  // POST, PUT and PATCH announce a length even for an empty body, as "Content-Length: 0", so the
  // server can tell that nothing follows.
  bool send_body =
      !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (send_body && !HasHeader(request.header, "Content-Length")) {
    head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  if (close && !HasHeader(request.header, "Connection")) head += "Connection: close\r\n";
  head += extra;
  head += "\r\n";
  return head;
}

bool NoProxyMatches(const std::string& no_proxy, const std::string& hostname) {
  std::string host = Lower(hostname);
  std::string entry;
  auto matches = [&host](std::string e) {
    if (e.empty()) return false;
    if (e == "*") return true;
    if (e.find('/') != std::string::npos) return InNetwork(e, host);
    if (e.front() == '[' && e.back() == ']') e = e.substr(1, e.size() - 2);
    if (e.front() == '.') e.erase(0, 1);
    if (e.empty()) return false;
    // The byte before the suffix must be a dot, so "example.com" covers "a.example.com" but not
    // "notexample.com".
    return host == e ||
           (host.size() > e.size() && host.ends_with(e) && host[host.size() - e.size() - 1] == '.');
  };
  // The added comma closes the last entry, which would otherwise not be tested.
  for (char c : no_proxy + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (matches(Lower(entry))) return true;
      entry.clear();
    } else {
      entry += c;
    }
  }
  return false;
}

Result<bool> ResponseReader::Fill() {
  // The buffer is reset only once everything in it is consumed. This moves pos_, so callers search
  // and measure afresh after each call instead of keeping offsets.
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  char chunk[16384];
  auto [n, err] = read_(chunk, sizeof(chunk));
  if (err) return {false, err};
  if (n == 0) return {false, nullptr};
  received_ = true;
  buffer_.append(chunk, n);
  return {true, nullptr};
}

error ResponseReader::ReadHead(Response* response) {
  for (;;) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n", pos_)) == std::string::npos) {
      if (buffer_.size() - pos_ > kMaxResponseHead) return error::New("response header too large");
      auto [more, err] = Fill();
      if (err) return err;
      if (!more) return error::New(received_ ? "unexpected EOF" : "EOF");
    }
    // Checked again, as the last read may bring the end of a head that is already too long.
    if (end - pos_ > kMaxResponseHead) return error::New("response header too large");
    std::string head = buffer_.substr(pos_, end - pos_);
    pos_ = end + 4;

    *response = Response();
    size_t line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    size_t blank = status_line.find(' ');
    // "HTTP/1.1 200" has its blank at index 8 and length 12, the least that leaves room for a
    // three-character code.
    if (status_line.rfind("HTTP/", 0) != 0 || blank == std::string::npos ||
        status_line.size() < blank + 4 || !std::isdigit(static_cast<unsigned char>(status_line[blank + 1]))) {
      return error::New("malformed HTTP response " + Quote(status_line));
    }
    response->status = status_line.substr(blank + 1);
    response->status_code = std::atoi(response->status.c_str());
    while (line_end != std::string::npos) {
      size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos
                                                                          : line_end - start);
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      // Add files the line under its canonical name, so ReadBody finds "content-length" too, and
      // repeated lines keep their order under one key.
      response->header.Add(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    // An interim answer (100 Continue and the like) precedes the real one.
    if (response->status_code >= 200 || response->status_code == 101) return nullptr;
  }
}

error ResponseReader::ReadBody(const std::string& method, Response* response) {
  int code = response->status_code;
  if (method == "HEAD" || code < 200 || code == 204 || code == 304) return nullptr;
  std::string& body = response->body;
  // Chunked goes before Content-Length: when both are present, the length does not describe the
  // framing on the wire.
  if (Lower(response->header.Get("Transfer-Encoding")).find("chunked") != std::string::npos) {
    return ReadChunked(response);
  }
  std::string length_text = response->header.Get("Content-Length");
  if (!length_text.empty()) {
    // At most 18 digits keep the number below 10^18, so std::stoull cannot throw.
    if (!std::all_of(length_text.begin(), length_text.end(),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        length_text.size() > 18) {
      return BodyError("bad Content-Length " + Quote(length_text));
    }
    size_t length = std::stoull(length_text);
    if (length > kMaxResponseBody) return BodyError("response body too large (over 8 MiB)");
    while (buffer_.size() - pos_ < length) {
      auto [more, err] = Fill();
      if (err) return BodyError(err.Error());
      if (!more) {
        // Hands over what did arrive, so the response holds the partial body beside the error.
        body.assign(buffer_, pos_);
        return BodyError("unexpected EOF");
      }
    }
    body.assign(buffer_, pos_, length);
    pos_ += length;
    return nullptr;
  }
  // No length: the body ends with the connection.
  for (;;) {
    if (buffer_.size() - pos_ > kMaxResponseBody) {
      return BodyError("response body too large (over 8 MiB)");
    }
    auto [more, err] = Fill();
    if (err) return BodyError(err.Error());
    if (!more) break;
  }
  body.assign(buffer_, pos_);
  pos_ = buffer_.size();
  return nullptr;
}

error ResponseReader::ReadChunked(Response* response) {
  std::string& body = response->body;
  // Reads one CRLF-ended line, without its end.
  auto line = [this](std::string* out) -> error {
    size_t end;
    while ((end = buffer_.find("\r\n", pos_)) == std::string::npos) {
      if (buffer_.size() - pos_ > 4096) return BodyError("malformed chunked encoding");
      auto [more, err] = Fill();
      if (err) return BodyError(err.Error());
      if (!more) return BodyError("unexpected EOF");
    }
    *out = buffer_.substr(pos_, end - pos_);
    pos_ = end + 2;
    return nullptr;
  };
  for (;;) {
    std::string size_line;
    if (error err = line(&size_line)) return err;
    size_line = Trim(size_line.substr(0, size_line.find(';')));
    // Fifteen hex digits are 60 bits, so std::stoull cannot throw below. Any extension is already
    // cut off: "1a;x=y" has come down to "1a", which is 26 bytes.
    if (size_line.empty() || size_line.size() > 15 ||
        size_line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return BodyError("malformed chunked encoding");
    }
    size_t size = std::stoull(size_line, nullptr, 16);
    if (size == 0) break;
    if (body.size() + size > kMaxResponseBody) {
      return BodyError("response body too large (over 8 MiB)");
    }
    // The two extra bytes are the CRLF after the data, which must be buffered before the compare
    // below.
    while (buffer_.size() - pos_ < size + 2) {
      auto [more, err] = Fill();
      if (err) return BodyError(err.Error());
      if (!more) return BodyError("unexpected EOF");
    }
    body.append(buffer_, pos_, size);
    if (buffer_.compare(pos_ + size, 2, "\r\n") != 0) return BodyError("malformed chunked encoding");
    pos_ += size + 2;
  }
  // Trailer lines up to the blank line; the answer's headers are already out.
  for (std::string trailer = "x"; !trailer.empty();) {
    // With no trailers, the blank line follows the "0" line at once and a single pass ends the
    // loop. Trailers that do come are read and dropped.
    if (error err = line(&trailer)) return err;
  }
  return nullptr;
}

}  // namespace platform::http
