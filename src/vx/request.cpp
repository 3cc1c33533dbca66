#include "platform/fmt.h"
#include "vx/api.h"
#include "vx/service_error.h"

namespace vx {

namespace http = platform::http;
using platform::error;
using platform::Result;

namespace {

// An identifier as exactly one path segment. Path escaping keeps "." and
// "..", which resolution would then take as dot segments and so address the
// collection or its parent; escaping their dots keeps them one segment.
std::string escapeSegment(const std::string& id) {
  if (id == ".") return "%2E";
  if (id == "..") return "%2E%2E";
  return platform::PathEscape(id);
}

Result<platform::URL> resolve(const platform::URL& base, const std::string& reference) {
  auto [ref, err] = platform::ParseURL(reference);
  if (err) return {platform::URL{}, err};
  return {base.ResolveReference(ref), nullptr};
}

}  // namespace

http::Header cloneHeader(const http::Header& header) { return header; }

http::Header& mergeHeaders(const http::Header& source, http::Header& destination) {
  for (const auto& [name, values] : source) destination[name] = values;
  return destination;
}

Result<platform::URL> API::apiURL(const std::string& path, const std::string& id) const {
  std::string reference = path;
  if (!id.empty()) reference += "/" + escapeSegment(id);
  return resolve(URL, reference);
}

Result<platform::URL> API::getPolicyApiURL(const std::string& path, const std::string& id,
                                           const std::string& subPath) const {
  std::string reference = path;
  if (!id.empty()) reference += "/" + escapeSegment(id) + "/" + subPath;
  return resolve(URL, reference);
}

error API::doHTTPRequest(const http::Context& ctx, const std::string& method,
                         const std::string& path, const std::string& id,
                         const platform::Values& query, const http::Header* extraHeaders,
                         const platform::json::Record* body, const Decoder& dest) {
  auto [url, err] = apiURL(path, id);
  if (err) return err;
  return doRequest(ctx, method, std::move(url), query, extraHeaders, body, dest);
}

error API::doPolicyHTTPRequest(const http::Context& ctx, const std::string& method,
                               const std::string& path, const std::string& id,
                               const std::string& subPath, const platform::Values& query,
                               const http::Header* extraHeaders, const platform::json::Record* body,
                               const Decoder& dest) {
  auto [url, err] = getPolicyApiURL(path, id, subPath);
  if (err) return err;
  return doRequest(ctx, method, std::move(url), query, extraHeaders, body, dest);
}

error API::doRequest(const http::Context& ctx, const std::string& method, platform::URL url,
                     const platform::Values& query, const http::Header* extraHeaders,
                     const platform::json::Record* body, const Decoder& dest) {
  if (!query.empty()) url.raw_query = platform::EncodeValues(query);

  auto [authorization, err] = getAccessToken(ctx);
  if (err) return err;

  // Extra headers go into a copy so they never stick to the client; without
  // them the authorization value stays in the default set.
  http::Header merged;
  http::Header* headers = &Headers;
  if (extraHeaders) {
    merged = cloneHeader(Headers);
    headers = &mergeHeaders(*extraHeaders, merged);
  }
  headers->Set("Authorization", authorization);

  http::Request request;
  request.method = method;
  request.url = std::move(url);
  request.header = *headers;
  if (body) {
    auto [text, marshal_err] = platform::json::Marshal(*body);
    if (marshal_err) return marshal_err;
    request.body = std::move(text);
  }
  return exchange(ctx, std::move(request), dest);
}

error API::exchange(const http::Context& ctx, http::Request request, const Decoder& dest) {
  // The transport ends the exchange when the context ends, so it runs on the
  // caller's thread: a thread per request only cost its start-up.
  request.ctx = ctx;
  error result = sendRequest(request, request.body, dest);
  // An ended context wins, so a cancelled caller always learns why.
  if (error ended = ctx.Err()) return ended;
  return result;
}

error API::sendRequest(const http::Request& request, std::string_view requestBody,
                       const Decoder& dest) {
  auto [response, err] = HttpClient.Do(request);
  // A body cut short still came with an answer: it is dumped as far as it
  // was read before its read error is returned.
  if (err && !err.As<http::BodyReadError>()) return err;

  std::vector<std::string> redactions = {AuthToken.AccessToken, Config.APIKey,
                                         request.header.Get("Authorization")};
  Dump(request, response, requestBody, response.body, *Logger, redactions);
  if (err) return err;

  switch (response.status_code) {
    case 200:
    case 201:
      return dest(response.body);
    case 204:
      return nullptr;
    default:
      return error::New(serviceErrorText(response.body));
  }
}

}  // namespace vx
