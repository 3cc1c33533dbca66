#include "common/rest/client.h"

#include "platform/fmt.h"

namespace rest {
namespace {

using platform::error;

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The length of the first JSON value in `text` with the blanks before it,
// as a stream reader takes it; the whole text when that value does not end.
size_t FirstValueLength(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return text.size();
  int depth = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i >= text.size()) return text.size();
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (depth == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      return i;  // a bare number or literal ends at a blank
    }
    if (depth <= 0 && (c == '"' || c == '}' || c == ']')) return i + 1;
  }
  return text.size();
}

// Puts `body` into `destination`: a copy for a byte string, else one JSON
// value decoded into the record.
error Deliver(const std::string& body, const Destination& destination) {
  if (auto* bytes = std::get_if<std::string*>(&destination)) {
    **bytes = body;
    return nullptr;
  }
  const auto& decode = std::get<JSONDecoder>(destination);
  if (IsBlank(body)) return ErrEmptyResponseBody;
  // Only the first value counts; whatever follows it is not read.
  auto [document, err] =
      platform::json::Parse(std::string_view(body).substr(0, FirstValueLength(body)));
  // A body cut off inside its value reads as the stream reader reports it.
  if (err && err.Error() == "unexpected end of JSON input") return error::New("unexpected EOF");
  if (err) return err;
  return decode(document);
}

}  // namespace

platform::Result<platform::http::Response> Client::Do(Request& request, const Destination& result,
                                                      const Destination& error_destination) const {
  auto [http_request, err] = request.Build();
  if (err) return {platform::http::Response(), err};

  platform::http::Header& header = http_request.header;
  for (const auto& [name, values] : DefaultHeader) {
    if (!header.Get(name).empty()) continue;
    for (const std::string& value : values) header.Add(name, value);
  }
  if (header.Get("Accept").empty()) header.Set("Accept", "application/json");
  if (header.Get("Content-Type").empty()) header.Set("Content-Type", "application/json");

  platform::http::Client default_client;
  const platform::http::Client& client = HTTPClient ? *HTTPClient : default_client;
  auto [response, send_err] = client.Do(http_request);
  // The body has been read whole by now; only its read can have failed.
  bool body_failed = send_err && send_err.As<platform::http::BodyReadError>();
  if (send_err && !body_failed) return {response, send_err};

  if (response.status_code < 200 || response.status_code > 299) {
    if (body_failed) return {response, platform::Errorf("Error reading response: %v", send_err)};
    if (!response.body.empty() && !std::holds_alternative<std::monostate>(error_destination) &&
        !Deliver(response.body, error_destination)) {
      return {response, nullptr};
    }
    return {response, error::Make<ErrorResponse>(response.status_code, response.body)};
  }
  if (std::holds_alternative<std::monostate>(result)) return {response, nullptr};
  if (body_failed) return {response, send_err};
  return {response, Deliver(response.body, result)};
}

}  // namespace rest
