// Stands in for the socket transport at link time: the harnesses that link
// this file never open a connection; every exchange takes the next answer
// of the queue set by fuzz::SetTransportAnswers.
#include <memory>

#include "fuzz/support.h"
#include "platform/strconv.h"

namespace fuzz {

std::shared_ptr<QueueTransport>& CurrentTransport() {
  static std::shared_ptr<QueueTransport> transport =
      std::make_shared<QueueTransport>(std::vector<std::string>{});
  return transport;
}

platform::http::Response ParseAnswer(std::string_view text) {
  platform::http::Response response;
  response.status_code = 200;
  size_t end = text.find('\n');
  std::string_view first = text.substr(0, end);
  if (!first.empty() && first.size() <= 3 &&
      first.find_first_not_of("0123456789") == std::string_view::npos) {
    response.status_code = std::stoi(std::string(first));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  response.status = std::to_string(response.status_code) + " Fuzz";
  // Header lines until the first empty line; none when there is no colon.
  while (!text.empty()) {
    end = text.find('\n');
    std::string_view line = text.substr(0, end);
    size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos || colon == 0) {
      if (line.empty()) text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      break;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    response.header.Add(std::string(line.substr(0, colon)), std::string(value));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  response.body = std::string(text);
  return response;
}

QueueTransport::QueueTransport(std::vector<std::string> answers)
    : answers_(answers.begin(), answers.end()) {}

platform::Result<platform::http::Response> QueueTransport::RoundTrip(
    const platform::http::Request& request, std::chrono::nanoseconds /*timeout*/) {
  std::lock_guard lock(mutex_);
  paths.push_back(request.url.path);
  authorizations.push_back(request.header.Get("Authorization"));
  if (request.ctx.Err()) return {platform::http::Response(), request.ctx.Err()};
  // As the real transport: nothing is sent to a URL that is not HTTP(S).
  if (request.url.scheme != "https" && request.url.scheme != "http") {
    return {platform::http::Response(),
            platform::error::New("unsupported protocol scheme " + platform::Quote(request.url.scheme))};
  }
  if (request.url.host.empty()) {
    return {platform::http::Response(), platform::error::New("http: no Host in request URL")};
  }
  if (answers_.empty()) {
    return {platform::http::Response(),
            platform::error::New("dial tcp 127.0.0.1:1: connect: connection refused")};
  }
  std::string text = std::move(answers_.front());
  answers_.pop_front();
  return {ParseAnswer(text), nullptr};
}

void SetTransportAnswers(std::vector<std::string> answers) {
  CurrentTransport() = std::make_shared<QueueTransport>(std::move(answers));
}

}  // namespace fuzz

namespace platform::http {

std::shared_ptr<Transport> NewTransport(const TransportOptions& /*options*/) {
  return fuzz::CurrentTransport();
}

std::shared_ptr<Transport> DefaultTransport() { return fuzz::CurrentTransport(); }

}  // namespace platform::http
