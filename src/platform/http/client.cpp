#include "platform/http/http.h"
#include "platform/http/token.h"
#include "platform/strconv.h"

namespace platform::http {
namespace {

// The URL as error texts show it, with any password masked.
std::string Redacted(const URL& url) {
  size_t colon = url.user.find(':');
  if (colon == std::string::npos) return url.String();
  URL copy = url;
  copy.user = url.user.substr(0, colon) + ":***";
  return copy.String();
}

// "GET" reads "Get" in error texts.
std::string Op(const std::string& method) {
  if (method.empty()) return "Get";
  std::string op = method;
  for (size_t i = 1; i < op.size(); ++i) op[i] = static_cast<char>(std::tolower(op[i]));
  return op;
}

}  // namespace

Result<Request> NewRequest(const std::string& method, std::string_view url, std::string body) {
  Request request;
  request.method = method.empty() ? "GET" : method;
  if (!IsToken(request.method)) {
    return {Request(), error::New("net/http: invalid method " + Quote(method))};
  }
  auto [parsed, err] = ParseURL(url);
  if (err) return {Request(), err};
  request.url = parsed;
  request.body = std::move(body);
  return {request, nullptr};
}

std::string ExchangeName(const Request& request) {
  return Op(request.method) + " " + Quote(Redacted(request.url));
}

Result<Response> Client::Do(const Request& request) const {
  std::shared_ptr<Transport> sender = transport ? transport : DefaultTransport();
  auto [response, err] = sender->RoundTrip(request, timeout);
  if (!err || err.As<BodyReadError>()) return {std::move(response), err};
  return {Response(), error::New(ExchangeName(request) + ": " + err.Error())};
}

}  // namespace platform::http
