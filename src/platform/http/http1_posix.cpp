#include "platform/http/http1.h"

#include <strings.h>

#include <algorithm>

#include "platform/http/answer_head.h"
#include "platform/strconv.h"

namespace platform::http {
namespace {

bool HasHeader(const Header& header, const char* name) {
  return std::any_of(header.begin(), header.end(), [name](const auto& entry) {
    return strcasecmp(entry.first.c_str(), name) == 0;
  });
}

error BodyError(const std::string& text) { return error::Make<BodyReadError>(text); }

const char kBodyTooLarge[] = "response body too large (over 8 MiB)";
const char kAnswerTooLarge[] = "response too large (over 17 MiB with its framing)";
// ReadLine's own marker, turned into the caller's text.
const char kLineTooLong[] = "line too long";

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

Result<bool> ResponseReader::Fill() {
  // What was consumed goes, so framing and trailers never pile up.
  if (pos_ > 0 && (pos_ == buffer_.size() || pos_ >= (size_t{64} << 10))) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[16384];
  auto [n, err] = read_(chunk, sizeof(chunk));
  if (err) return {false, err};
  if (n == 0) return {false, nullptr};
  received_ = true;
  total_ += n;
  if (total_ > kMaxResponseBytes) return {false, error::New(kAnswerTooLarge)};
  buffer_.append(chunk, n);
  peak_ = std::max(peak_, buffer_.capacity());
  return {true, nullptr};
}

error ResponseReader::ReadLine(size_t limit, std::string* out) {
  size_t end;
  while ((end = buffer_.find('\n', pos_)) == std::string::npos) {
    if (buffer_.size() - pos_ > limit) return error::New(kLineTooLong);
    auto [more, err] = Fill();
    if (err) return err;
    if (!more) return error::New(received_ ? "unexpected EOF" : "EOF");
  }
  if (end - pos_ > limit) return error::New(kLineTooLong);
  out->assign(buffer_, pos_, end - pos_);
  if (!out->empty() && out->back() == '\r') out->pop_back();
  pos_ = end + 1;
  return nullptr;
}

error ResponseReader::ReadHead(Response* response) {
  for (int interim = 0;; ++interim) {
    if (interim > kMaxInterimHeads)
      return error::New("net/http: too many 1xx informational responses");
    std::vector<std::string> lines;
    size_t size = 0;
    for (;;) {
      std::string line;
      error err = ReadLine(kMaxResponseHead - std::min(size, kMaxResponseHead), &line);
      if (err) return err.Error() == kLineTooLong ? error::New("response header too large") : err;
      size += line.size() + 1;
      if (line.empty()) break;
      lines.push_back(std::move(line));
    }
    *response = Response();
    if (error err = ParseStatusLine(lines.empty() ? "" : lines[0], response)) return err;
    for (size_t i = 1; i < lines.size(); ++i) {
      size_t colon = lines[i].find(':');
      if (colon == std::string::npos) continue;
      response->header.Add(lines[i].substr(0, colon), TrimBlanks(lines[i].substr(colon + 1)));
    }
    // An interim answer (100 Continue and the like) precedes the real one.
    if (response->status_code >= 200 || response->status_code == 101) break;
  }
  return ReadFraming(response->header, &chunked_, &length_);
}

error ResponseReader::ReadBody(const std::string& method, Response* response) {
  int code = response->status_code;
  if (method == "HEAD" || code < 200 || code == 204 || code == 304) return nullptr;
  std::string& body = response->body;
  if (chunked_) return ReadChunked(response);
  if (length_) {
    size_t length = *length_;
    if (length > kMaxResponseBody) return BodyError(kBodyTooLarge);
    while (buffer_.size() - pos_ < length) {
      auto [more, err] = Fill();
      if (err) return BodyError(err.Error());
      if (!more) {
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
    if (buffer_.size() - pos_ > kMaxResponseBody) return BodyError(kBodyTooLarge);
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
  auto line = [this](size_t limit, std::string* out) -> error {
    error err = ReadLine(limit, out);
    if (!err) return nullptr;
    if (err.Error() == kLineTooLong) return BodyError("malformed chunked encoding");
    return BodyError(err.Error() == "EOF" ? "unexpected EOF" : err.Error());
  };
  for (;;) {
    std::string size_line;
    if (error err = line(4096, &size_line)) return err;
    size_line = TrimBlanks(size_line.substr(0, size_line.find(';')));
    if (size_line.empty() || size_line.size() > 15 ||
        size_line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return BodyError("malformed chunked encoding");
    }
    size_t size = std::stoull(size_line, nullptr, 16);
    if (size == 0) break;
    if (body.size() + size > kMaxResponseBody) return BodyError(kBodyTooLarge);
    // The chunk, then its line end (LF, or CR LF).
    while (buffer_.size() - pos_ < size + 2) {
      auto [more, err] = Fill();
      if (err) return BodyError(err.Error());
      if (!more) {
        if (buffer_.size() - pos_ == size + 1 && buffer_[pos_ + size] == '\n') break;
        return BodyError("unexpected EOF");
      }
    }
    body.append(buffer_, pos_, size);
    pos_ += size;
    if (buffer_[pos_] == '\n') {
      pos_ += 1;
    } else if (buffer_.compare(pos_, 2, "\r\n") == 0) {
      pos_ += 2;
    } else {
      return BodyError("malformed chunked encoding");
    }
  }
  // Trailer lines up to the blank line; the answer's headers are already out.
  size_t trailers = 0;
  for (std::string trailer = "x"; !trailer.empty();) {
    if (trailers > kMaxTrailers) return BodyError("response trailer too large");
    if (error err = line(kMaxTrailers - trailers, &trailer)) {
      return err.Error() == "malformed chunked encoding" ? BodyError("response trailer too large")
                                                         : err;
    }
    trailers += trailer.size() + 1;
  }
  return nullptr;
}

error ReadConnectAnswer(const std::function<Result<size_t>(char* data, size_t size)>& read) {
  // Byte by byte up to the blank line: a line end is LF, a CR before it is
  // dropped.
  std::vector<std::string> lines;
  std::string line;
  size_t size = 0;
  for (;;) {
    char c;
    auto [n, err] = read(&c, 1);
    if (err) return err;
    if (n == 0) return error::New("proxyconnect tcp: EOF");
    if (++size > kMaxResponseHead) return error::New("proxyconnect tcp: response header too large");
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    lines.push_back(std::move(line));
    line.clear();
  }
  Response response;
  if (error err = ParseStatusLine(lines.empty() ? "" : lines[0], &response)) {
    return error::New("proxyconnect tcp: " + err.Error());
  }
  if (response.status_code < 200 || response.status_code > 299) {
    return error::New("CONNECT tunnel failed, response " + std::to_string(response.status_code));
  }
  return nullptr;
}

}  // namespace platform::http
