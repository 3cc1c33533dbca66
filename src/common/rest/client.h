#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "common/rest/error_response.h"
#include "common/rest/request.h"
#include "platform/error.h"
#include "platform/http/http.h"
#include "platform/json.h"

namespace rest {

// Reads one decoded JSON value into the caller's record; returns the
// decoding error, if any.
using JSONDecoder = std::function<platform::error(const platform::json::Value&)>;
// Where Do puts an answer body: nowhere, a byte string that receives a copy
// of the body, or a record decoded from the body's JSON value.
using Destination = std::variant<std::monostate, std::string*, JSONDecoder>;

// Sends built requests with default headers and turns answers into records
// or ErrorResponse errors. Holds nothing that Do changes.
class Client {
 public:
  // The HTTP client to use; null: the platform's default client (no overall
  // time-out, proxies from the environment).
  std::shared_ptr<platform::http::Client> HTTPClient;
  // Headers added to each request that does not carry the name yet.
  platform::http::Header DefaultHeader;

  // Builds and sends `request` ("Accept" and "Content-Type" default to
  // application/json). A 2xx body goes to `result`; another status decodes
  // a non-empty body into `error_destination` (then no error is returned),
  // else gives an ErrorResponse. Transport failures come back unchanged.
  platform::Result<platform::http::Response> Do(Request& request, const Destination& result = {},
                                                const Destination& error_destination = {}) const;
};

}  // namespace rest
