#include "platform/base64.h"
#include "platform/strconv.h"
#include "vx/api.h"
#include "vx/json_fields.h"

namespace vx {

namespace http = platform::http;
using platform::error;
using platform::Result;

Result<Keys> API::GetKeys(const http::Context& ctx, int64_t limit, int64_t offset) {
  platform::Values query = {
      {"limit", {platform::FormatInt(limit == 0 ? 2000 : limit)}},
      {"offset", {platform::FormatInt(offset)}},
  };
  Keys keys;
  error err = doHTTPRequest(ctx, "GET", "keys", "", query, nullptr, nullptr, Into("Keys", &keys));
  return {std::move(keys), err};
}

Result<Key> API::GetKey(const http::Context& ctx, const std::string& id) {
  if (error err = checkID(id, "key ID")) return {Key{}, err};
  Keys keys;
  error err = doHTTPRequest(ctx, "GET", "keys", id, {}, nullptr, nullptr, Into("Keys", &keys));
  if (err) return {Key{}, err};
  return firstResource(keys.Keys, "key");
}

Result<Key> API::CreateKey(const http::Context& ctx, const std::string& name,
                           const std::optional<platform::Time>& expiration, bool extractable) {
  return postKey(ctx, name, expiration, extractable, {});
}

// A root key is one created with extractable set to false; a standard key is created with true.
Result<Key> API::CreateRootKey(const http::Context& ctx, const std::string& name,
                               const std::optional<platform::Time>& expiration) {
  return CreateKey(ctx, name, expiration, false);
}

Result<Key> API::CreateStandardKey(const http::Context& ctx, const std::string& name,
                                   const std::optional<platform::Time>& expiration) {
  return CreateKey(ctx, name, expiration, true);
}

// Collects just the import fields and leaves name, type, expiration and extractable to postKey.
// Empty fields are dropped when the body is written, so a payload without a locker sends neither
// lockerKeyId nor encryptionAlgorithm.
Result<Key> API::CreateImportedKey(const http::Context& ctx, const std::string& name,
                                   const std::optional<platform::Time>& expiration,
                                   const std::string& payload, bool extractable,
                                   const std::string& lockerKeyID, const std::string& importToken) {
  Key material;
  material.Payload = payload;
  material.LockerKeyId = lockerKeyID;
  material.ImportToken = importToken;
  // Material wrapped with a locker's transport key names how it was wrapped.
  if (!lockerKeyID.empty()) material.EncryptionAlgorithm = "RSAES_OAEP_SHA_256";
  return postKey(ctx, name, expiration, extractable, std::move(material));
}

Result<Key> API::CreateImportedRootKey(const http::Context& ctx, const std::string& name,
                                       const std::optional<platform::Time>& expiration,
                                       const std::string& payload, const std::string& lockerKeyID,
                                       const std::string& importToken) {
  return CreateImportedKey(ctx, name, expiration, payload, false, lockerKeyID, importToken);
}

Result<Key> API::CreateImportedStandardKey(const http::Context& ctx, const std::string& name,
                                           const std::optional<platform::Time>& expiration,
                                           const std::string& payload) {
  return CreateImportedKey(ctx, name, expiration, payload, true, "", "");
}

Result<Key> API::postKey(const http::Context& ctx, const std::string& name,
                         const std::optional<platform::Time>& expiration, bool extractable,
                         Key key) {
  if (error err = CheckTimeJSON(expiration)) return {Key{}, err};
  key.Name = name;
  key.Type = kKeyMediaType;
  key.Extractable = extractable;
  key.Expiration = expiration;
  Keys request;
  request.Metadata.CollectionType = kKeyMediaType;
  request.Metadata.NumberOfKeys = 1;
  request.Keys.emplace().push_back(std::move(key));
  platform::json::Record body = request.ToJSON();

  Keys answer;
  error err = doHTTPRequest(ctx, "POST", "keys", "", {}, nullptr, &body, Into("Keys", &answer));
  if (err) return {Key{}, err};
  return firstResource(answer.Keys, "key");
}

Result<std::optional<Key>> API::DeleteKey(const http::Context& ctx, const std::string& id,
                                          PreferReturn prefer) {
  if (error err = checkID(id, "key ID")) return {std::nullopt, err};
  auto [header, err] = preferHeader(prefer);
  if (err) return {std::nullopt, err};
  Keys keys;
  err = doHTTPRequest(ctx, "DELETE", "keys", id, {}, &header, nullptr, Into("Keys", &keys));
  if (err) return {std::nullopt, err};
  // A minimal return (204) has no body, so no key is no error here.
  if (!keys.Keys || keys.Keys->empty()) return {std::nullopt, nullptr};
  return {keys.Keys->front(), nullptr};
}

// Returns only the ciphertext of the answer. An empty plaintext sends the same request as
// WrapCreateDEK, whose result also includes the plaintext.
Result<std::string> API::Wrap(const http::Context& ctx, const std::string& id,
                              const std::string& plaintext, const std::vector<std::string>& aad) {
  auto [answer, err] = wrapIt(ctx, id, plaintext, aad);
  if (err) return {"", err};
  return {answer.CipherText, nullptr};
}

std::tuple<std::string, std::string, error> API::WrapCreateDEK(
    const http::Context& ctx, const std::string& id, const std::vector<std::string>& aad) {
  // The empty plaintext is left out of the body. The answer then supplies the data key both as
  // plaintext and as ciphertext.
  auto [answer, err] = wrapIt(ctx, id, "", aad);
  if (err) return {"", "", err};
  return {answer.PlainText, answer.CipherText, nullptr};
}

Result<KeysActionRequest> API::wrapIt(const http::Context& ctx, const std::string& id,
                                      const std::string& plaintext,
                                      const std::vector<std::string>& aad) {
  KeysActionRequest request;
  // Malformed base64 fails here without a request: "QU*D" is rejected at byte 2. An empty text
  // skips the check because it means that no plaintext is given.
  if (!plaintext.empty()) {
    // Decoded only to check it: the service takes the text as given.
    if (error err = platform::base64::StdDecode(plaintext).second)
      return {KeysActionRequest{}, err};
    request.PlainText = plaintext;
  }
  request.AAD = aad;
  return doKeysAction(ctx, id, "wrap", request);
}

// Returns the answer's plaintext, then its ciphertext. The second text is empty when the answer
// has none.
std::tuple<std::string, std::string, error> API::UnwrapV2(const http::Context& ctx,
                                                          const std::string& id,
                                                          const std::string& ciphertext,
                                                          const std::vector<std::string>& aad) {
  KeysActionRequest request;
  request.CipherText = ciphertext;
  request.AAD = aad;
  auto [answer, err] = doKeysAction(ctx, id, "unwrap", request);
  if (err) return {"", "", err};
  return {answer.PlainText, answer.CipherText, nullptr};
}

// Drops the ciphertext of the answer; a caller that needs it has to use UnwrapV2. On failure the
// plaintext is already empty.
Result<std::string> API::Unwrap(const http::Context& ctx, const std::string& id,
                                const std::string& ciphertext,
                                const std::vector<std::string>& aad) {
  auto [plaintext, rewrapped, err] = UnwrapV2(ctx, id, ciphertext, aad);
  return {plaintext, err};
}

// Only the error is returned, but the answer is still decoded, so a success answer with malformed
// JSON makes the rotation report an error. An empty payload is left out of the body.
error API::Rotate(const http::Context& ctx, const std::string& id, const std::string& payload) {
  KeysActionRequest request;
  request.Payload = payload;
  return doKeysAction(ctx, id, "rotate", request).second;
}

Result<KeysActionRequest> API::doKeysAction(const http::Context& ctx, const std::string& id,
                                            const std::string& action,
                                            const KeysActionRequest& request) {
  if (error err = checkID(id, "key ID")) return {KeysActionRequest{}, err};
  platform::json::Record body = request.ToJSON();
  KeysActionRequest answer;
  error err = doHTTPRequest(ctx, "POST", "keys", id, {{"action", {action}}}, nullptr, &body,
                            Into("KeysActionRequest", &answer));
  return {std::move(answer), err};
}

}  // namespace vx
