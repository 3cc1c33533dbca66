#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "platform/fmt.h"
#include "platform/json_parser.h"
#include "platform/printable.h"
#include "vx/api.h"
#include "vx/dump.h"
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

error checkID(const std::string& id, const char* what) {
  if (!id.empty()) return nullptr;
  return error::New(std::string(what) + " must not be empty");
}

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
  // The one-slot queue: the task leaves its result here and ends without
  // waiting for the caller.
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<error> result;
    bool ctx_done = false;
  };
  auto slot = std::make_shared<Slot>();

  request.ctx = ctx;
  // Made up front: when memory has run out, the handler cannot make it.
  error out_of_memory = error::New("out of memory");
  std::thread task([this, slot, request = std::move(request), &dest, out_of_memory] {
    // An exception must not escape the thread (that would end the process
    // unannounced); it becomes the exchange's error.
    error result;
    try {
      result = sendRequest(request, request.body, dest);
    } catch (const std::bad_alloc&) {
      result = out_of_memory;
    } catch (const std::exception& e) {
      try {
        result = error::New(platform::EscapeControls(e.what()));
      } catch (...) {
        result = out_of_memory;
      }
    }
    std::lock_guard<std::mutex> lock(slot->mu);
    slot->result = result;
    slot->cv.notify_all();
  });
  int subscription = ctx.OnDone([slot] {
    std::lock_guard<std::mutex> lock(slot->mu);
    slot->ctx_done = true;
    slot->cv.notify_all();
  });

  error result;
  {
    std::unique_lock<std::mutex> lock(slot->mu);
    slot->cv.wait(lock, [&] { return slot->result || slot->ctx_done; });
    // An ended context wins, so a cancelled caller always learns why.
    result = slot->ctx_done ? ctx.Err() : *slot->result;
  }
  ctx.Unsubscribe(subscription);
  // The task reads and writes this client: it must end before the caller
  // goes on, even when the context ended first and its result is dropped.
  task.join();
  return result;
}

namespace {

// The members of a request body that carry key material or what stands for
// it (wrapped keys, import tokens): a service that quotes the request in
// its error must not show them.
bool SecretMember(const std::string& key) {
  return key == "payload" || key == "plaintext" || key == "ciphertext" || key == "importToken" ||
         key == "encryptedNonce" || key == "iv";
}

void AddSecretMembers(const platform::json::Value& value, std::vector<std::string>& out) {
  for (const auto& element : value.elements()) AddSecretMembers(element, out);
  for (const auto& member : value.members()) {
    if (member.value.kind() == platform::json::Value::Kind::kString && SecretMember(member.key)) {
      out.push_back(member.value.text());
    } else {
      AddSecretMembers(member.value, out);
    }
  }
}

}  // namespace

error API::sendRequest(const http::Request& request, std::string_view requestBody,
                       const Decoder& dest) {
  auto [response, err] = HttpClient.Do(request);
  // A body cut short still came with an answer: it is dumped as far as it
  // was read before its read error is returned.
  if (err && !err.As<http::BodyReadError>()) return err;

  std::string authorization = request.header.Get("Authorization");
  std::vector<std::string> redactions = {AuthToken.AccessToken, Config.APIKey, authorization};
  // A service that quotes the credential may leave out its "Bearer" word.
  if (size_t blank = authorization.find(' '); blank != std::string::npos) {
    redactions.push_back(authorization.substr(blank + 1));
  }
  Dump(request, response, requestBody, response.body, *Logger, redactions);
  if (err) return err;

  switch (response.status_code) {
    case 200:
    case 201:
      return dest(response.body);
    case 204:
      return nullptr;
    default:
      // The service's text is shown to the user: no secret of this exchange
      // and no control character of its own may reach the terminal.
      if (!requestBody.empty()) {
        if (auto [body, parse_err] = platform::json::ParseValue(requestBody); !parse_err) {
          AddSecretMembers(body, redactions);
        }
      }
      return error::New(
          platform::EscapeControls(redact(serviceErrorText(response.body), redactions)));
  }
}

}  // namespace vx
