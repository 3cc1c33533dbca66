#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/http/http.h"
#include "platform/json.h"
#include "platform/timetext.h"
#include "platform/url.h"
#include "vx/auth_token.h"
#include "vx/decode.h"
#include "vx/dump.h"
#include "vx/key.h"
#include "vx/locker.h"
#include "vx/logger.h"
#include "vx/policy.h"

namespace vx {

// How to reach one Vornix instance. Passed by value; every field has an
// initializer so a designated initializer may name only some.
struct ClientConfig {
  // Scheme, host and optional port, without a trailing slash; the client
  // appends "/api/v2/".
  std::string BaseURL{};
  // A complete authorization value ("Bearer xyz"); when set, it is sent on
  // every request and no token is ever requested.
  std::string Authorization{};
  // Exchanged at TokenURL for a token when Authorization is empty.
  std::string APIKey{};
  std::string TokenURL{};
  // Sent on every service request in the instance header.
  std::string InstanceID{};
  // Exchange-dump level, 0 to 4.
  int Verbose = 0;
  // Overall limit of one HTTP exchange in seconds; 0 means 30.
  double Timeout = 0;
};

// Keys under which a request context carries values for the client.
enum ContextKey : int {
  // A text that overrides every other source of the authorization value.
  ContextKeyAuthorization = 0,
};

// Selects the "Prefer" header of a deletion and of a policy update.
enum PreferReturn : int {
  PreferMinimal = 0,         // "return=minimal"
  PreferRepresentation = 1,  // "return=representation"
};

// The "Prefer" header for `prefer`; a value outside the enumeration is an
// error, so nothing is sent with a header the service would not know.
platform::Result<platform::http::Header> preferHeader(PreferReturn prefer);

// The client of the Vornix REST interface, version 2. Made only by New and
// NewWithLogger. It serves one caller at a time: requests write the default
// header set and the token cache without a lock. Every operation runs its
// HTTP exchange on the caller's thread; the end of `ctx` ends the exchange,
// and the operation then returns the context's error.
class API {
 public:
  platform::URL URL;                   // BaseURL + "/api/v2/": the base of every request path
  platform::http::Client HttpClient;   // transport and overall time-out
  platform::http::Header Headers;      // default headers of every service request
  vx::Dump Dump;                       // the hook of the configured dump level
  ClientConfig Config;                 // with the time-out default applied
  vx::AuthToken AuthToken;             // token cache, empty until a token is fetched
  std::shared_ptr<vx::Logger> Logger;  // receives the hooks' notices

  // Key operations. Identifiers are sent as one escaped path segment.

  // One page of keys; a limit of 0 asks for 2000.
  platform::Result<Keys> GetKeys(const platform::http::Context& ctx, int64_t limit, int64_t offset);
  platform::Result<Key> GetKey(const platform::http::Context& ctx, const std::string& id);
  platform::Result<Key> CreateKey(const platform::http::Context& ctx, const std::string& name,
                                  const std::optional<platform::Time>& expiration,
                                  bool extractable);
  platform::Result<Key> CreateRootKey(const platform::http::Context& ctx, const std::string& name,
                                      const std::optional<platform::Time>& expiration);
  platform::Result<Key> CreateStandardKey(const platform::http::Context& ctx,
                                          const std::string& name,
                                          const std::optional<platform::Time>& expiration);
  // Imports key material; a locker key identifier adds the encryption
  // algorithm of locker-wrapped material.
  platform::Result<Key> CreateImportedKey(const platform::http::Context& ctx,
                                          const std::string& name,
                                          const std::optional<platform::Time>& expiration,
                                          const std::string& payload, bool extractable,
                                          const std::string& lockerKeyID,
                                          const std::string& importToken);
  platform::Result<Key> CreateImportedRootKey(const platform::http::Context& ctx,
                                              const std::string& name,
                                              const std::optional<platform::Time>& expiration,
                                              const std::string& payload,
                                              const std::string& lockerKeyID,
                                              const std::string& importToken);
  platform::Result<Key> CreateImportedStandardKey(const platform::http::Context& ctx,
                                                  const std::string& name,
                                                  const std::optional<platform::Time>& expiration,
                                                  const std::string& payload);
  // The deleted key when the service returns one (PreferRepresentation),
  // else no key and no error.
  platform::Result<std::optional<Key>> DeleteKey(const platform::http::Context& ctx,
                                                 const std::string& id, PreferReturn prefer);
  // Wraps a base64 plaintext (checked, sent as given) and returns the
  // ciphertext; an invalid plaintext fails before anything is sent.
  platform::Result<std::string> Wrap(const platform::http::Context& ctx, const std::string& id,
                                     const std::string& plaintext,
                                     const std::vector<std::string>& aad);
  // Has the service generate a data key: its plaintext and ciphertext.
  std::tuple<std::string, std::string, platform::error> WrapCreateDEK(
      const platform::http::Context& ctx, const std::string& id,
      const std::vector<std::string>& aad);
  // The plaintext and the rewrapped ciphertext of a wrapped key.
  std::tuple<std::string, std::string, platform::error> UnwrapV2(
      const platform::http::Context& ctx, const std::string& id, const std::string& ciphertext,
      const std::vector<std::string>& aad);
  platform::Result<std::string> Unwrap(const platform::http::Context& ctx, const std::string& id,
                                       const std::string& ciphertext,
                                       const std::vector<std::string>& aad);
  platform::error Rotate(const platform::http::Context& ctx, const std::string& id,
                         const std::string& payload);

  // Locker operations. The instance travels in the instance header, so the
  // instance identifiers (and the locker identifier of GetLockerMetadata)
  // do not enter the request.

  platform::Result<LockerMetadata> CreateLocker(const platform::http::Context& ctx,
                                                const std::string& instanceID, int64_t expiration,
                                                int64_t maxRetrievals);
  platform::Result<LockerKeyResponse> GetLockerTransportKey(const platform::http::Context& ctx,
                                                            const std::string& instanceID,
                                                            const std::string& lockerID);
  platform::Result<std::vector<LockerMetadata>> GetLockerMetadata(
      const platform::http::Context& ctx, const std::string& instanceID,
      const std::string& lockerID);

  // Policy operations.

  platform::Result<Policy> GetPolicy(const platform::http::Context& ctx, const std::string& id);
  platform::Result<Policy> SetPolicy(const platform::http::Context& ctx, const std::string& id,
                                     PreferReturn prefer, int64_t interval);

 private:
  friend platform::Result<std::unique_ptr<API>> NewWithLogger(
      ClientConfig config, std::shared_ptr<platform::http::Transport> transport,
      std::shared_ptr<vx::Logger> logger);
  API() = default;

  // The request URL: `path`, then `id` and `subPath` as segments when given.
  platform::Result<platform::URL> apiURL(const std::string& path, const std::string& id) const;
  platform::Result<platform::URL> getPolicyApiURL(const std::string& path, const std::string& id,
                                                  const std::string& subPath) const;

  // The whole pipeline of one service request; `body` and `extraHeaders`
  // may be null, `query` empty. A successful answer goes to `dest`.
  platform::error doHTTPRequest(const platform::http::Context& ctx, const std::string& method,
                                const std::string& path, const std::string& id,
                                const platform::Values& query,
                                const platform::http::Header* extraHeaders,
                                const platform::json::Record* body, const Decoder& dest);
  platform::error doPolicyHTTPRequest(const platform::http::Context& ctx, const std::string& method,
                                      const std::string& path, const std::string& id,
                                      const std::string& subPath, const platform::Values& query,
                                      const platform::http::Header* extraHeaders,
                                      const platform::json::Record* body, const Decoder& dest);
  // Sends to `url` with the authorization, headers and body of a service request.
  platform::error doRequest(const platform::http::Context& ctx, const std::string& method,
                            platform::URL url, const platform::Values& query,
                            const platform::http::Header* extraHeaders,
                            const platform::json::Record* body, const Decoder& dest);
  // Runs sendRequest on a task of its own with `request` bound to `ctx`;
  // returns its result, or the context's error once the task has ended.
  platform::error exchange(const platform::http::Context& ctx, platform::http::Request request,
                           const Decoder& dest);
  // One exchange: send, hand it to the dump hook, decode or turn the answer
  // into the service's error text.
  platform::error sendRequest(const platform::http::Request& request, std::string_view requestBody,
                              const Decoder& dest);
  // The authorization value: the context's, the configured one, the cached
  // token, or a token newly fetched with the API key.
  platform::Result<std::string> getAccessToken(const platform::http::Context& ctx);

  // Posts a collection of exactly this one key, named and typed.
  platform::Result<Key> postKey(const platform::http::Context& ctx, const std::string& name,
                                const std::optional<platform::Time>& expiration, bool extractable,
                                Key key);
  platform::Result<KeysActionRequest> wrapIt(const platform::http::Context& ctx,
                                             const std::string& id, const std::string& plaintext,
                                             const std::vector<std::string>& aad);
  platform::Result<KeysActionRequest> doKeysAction(const platform::http::Context& ctx,
                                                   const std::string& id, const std::string& action,
                                                   const KeysActionRequest& request);
};

// The overall limit of one exchange of a client made with `config`.
std::chrono::nanoseconds exchangeTimeout(const ClientConfig& config);

// NewWithLogger without a logger.
platform::Result<std::unique_ptr<API>> New(ClientConfig config,
                                           std::shared_ptr<platform::http::Transport> transport);
// Makes a client; sends nothing. A null transport becomes one that keeps no
// connection open, verifies certificates and uses no proxy; a null logger
// becomes the default `logger`. Fails with "verbose value is out of range"
// for a level outside 0..4, or with the URL parser's error for the base URL.
platform::Result<std::unique_ptr<API>> NewWithLogger(
    ClientConfig config, std::shared_ptr<platform::http::Transport> transport,
    std::shared_ptr<vx::Logger> logger);

// A deep copy of a header set.
platform::http::Header cloneHeader(const platform::http::Header& header);
// Copies every entry of `source` into `destination`, replacing entries of
// the same name, and returns `destination`.
platform::http::Header& mergeHeaders(const platform::http::Header& source,
                                     platform::http::Header& destination);

}  // namespace vx
