#include "common/rest/client.h"

#include "platform/fmt.h"

namespace rest {
namespace {

using platform::error;

// Puts a 2xx body into `destination`: a copy for a byte string, else the
// first JSON value of the body, read as a stream decoder reads it. When the
// body's read failed with `read_err`, a value complete before the failure
// still decodes.
error Deliver(const std::string& body, error read_err, const Destination& destination) {
  if (auto* bytes = std::get_if<std::string*>(&destination)) {
    if (read_err) return read_err;
    **bytes = body;
    return nullptr;
  }
  auto [value, err] = platform::json::DecodeStream(body, !read_err, read_err);
  if (err.As<platform::json::EndOfStreamError>()) return ErrEmptyResponseBody;
  if (err) return err;
  return std::get<JSONDecoder>(destination)(value);
}

// Decodes an unsuccessful answer's body into the error destination, which
// takes the whole body as one JSON value; a byte string takes no JSON.
bool DeliverError(const std::string& body, const Destination& destination) {
  const auto* decode = std::get_if<JSONDecoder>(&destination);
  if (!decode) return false;
  auto [value, err] = platform::json::ParseValue(body);
  return !err && !(*decode)(value);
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
  // A body that failed to arrive is named by its exchange like any other
  // transport failure, so the user sees which endpoint broke off.
  if (body_failed) {
    send_err = error::Make<platform::http::BodyReadError>(
        platform::http::ExchangeName(http_request) + ": " + send_err.Error());
  }

  if (response.status_code < 200 || response.status_code > 299) {
    if (body_failed) return {response, platform::Errorf("Error reading response: %v", send_err)};
    if (!response.body.empty() && DeliverError(response.body, error_destination)) {
      return {response, nullptr};
    }
    return {response, error::Make<ErrorResponse>(response.status_code, response.body)};
  }
  if (std::holds_alternative<std::monostate>(result)) return {response, nullptr};
  return {response, Deliver(response.body, body_failed ? send_err : nullptr, result)};
}

}  // namespace rest
