#include "fuzz/support.h"

namespace fuzz {

std::vector<std::string> SplitParts(std::string_view data, size_t max_parts) {
  std::vector<std::string> parts;
  constexpr std::string_view kSeparator = "\n--\n";
  while (parts.size() + 1 < max_parts) {
    size_t at = data.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(data.substr(0, at));
    data.remove_prefix(at + kSeparator.size());
  }
  parts.emplace_back(data);
  return parts;
}

std::vector<std::string> Lines(std::string_view part) {
  std::vector<std::string> lines;
  while (!part.empty()) {
    size_t end = part.find('\n');
    lines.emplace_back(part.substr(0, end));
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 1);
  }
  return lines;
}

std::shared_ptr<QueueTransport>& CurrentTransport() {
  static std::shared_ptr<QueueTransport> transport =
      std::make_shared<QueueTransport>(std::vector<std::string>{});
  return transport;
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz invariant failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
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
  if (answers_.empty()) {
    return {platform::http::Response(),
            platform::error::New("dial tcp 127.0.0.1:1: connect: connection refused")};
  }
  std::string text = std::move(answers_.front());
  answers_.pop_front();
  return {ParseAnswer(text), nullptr};
}

}  // namespace fuzz
