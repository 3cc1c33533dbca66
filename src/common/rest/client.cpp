#include "common/rest/client.h"

#include "platform/fmt.h"

namespace rest {
namespace {

using platform::error;

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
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
  auto [document, err] = platform::json::Parse(body);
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
