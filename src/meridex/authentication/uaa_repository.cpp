/*
 * Obtains tokens from the UAA and ends a token's link to an identity login. The login and refresh
 * operations differ just in the form fields they list; getToken adds the client's authorization
 * and an empty scope, posts the form and decodes the answer into a Token. DisconnectIAM goes its
 * own way, with the caller's token as authorization and no form. Failures on both paths go through
 * MapUAAError, so callers meet the same error kinds.
 */
#include "meridex/authentication/uaa_repository.h"

#include "common/rest/error_response.h"
#include "meridex/authentication/errors.h"
#include "platform/base64.h"
#include "platform/json.h"

namespace authentication {
namespace {

using platform::error;
using platform::Result;

// The UAA's answer record has no name of its own; decoding errors show its shape.
const char kAnswerType[] =
    "struct { AccessToken string \"json:\\\"access_token\\\"\"; "
    "TokenType string \"json:\\\"token_type\\\"\"; "
    "RefreshToken string \"json:\\\"refresh_token\\\"\" }";

// Turns a UAA error body with a code into its error kind; every other
// failure passes unchanged.
error MapUAAError(const error& err) {
  // An error without a server response goes back as it is. That includes the empty error of a
  // successful call, which DisconnectIAM passes in without checking it first.
  const auto* response = err.As<rest::ErrorResponse>();
  if (!response) return err;
  auto [document, parse_err] = platform::json::ParseValue(response->Message);
  if (parse_err) return err;
  std::string code, description;
  platform::json::FieldReader reader(document, "UAAError", "authentication.UAAError");
  reader.Read("error", &code);
  reader.Read("error_description", &description);
  // A body that does not decode or names no code keeps the REST error, with its status and raw
  // text.
  if (reader.err() || code.empty()) return err;
  if (code == "invalid-token") return error::Make<InvalidTokenError>(description);
  if (code == "invalid_grant") return error::Make<InvalidGrantTypeError>(description);
  // The status goes along here because an unrecognised code may say little by itself: 503 with
  // "unavailable" shows both in the text.
  return error::Make<ServerError>(response->StatusCode, code, description);
}

}  // namespace

Result<Token> uaaRepository::getToken(const Fields& fields) {
  rest::Request post("POST", config.UAAEndpoint + "/oauth/token");
  // Basic authorization joins ID and secret with a colon, which stays even though the secret is
  // empty: client ID "ef" is encoded as "ef:".
  post.Set("Authorization",
           "Basic " + platform::base64::StdEncode(config.Credentials.UAAClientID + ":"));
  post.Field("scope", "");
  for (const auto& [name, value] : fields) post.Field(name, value);

  Token token;
  auto [response, err] = client.Do(post, [&token](const platform::json::Value& document) {
    platform::json::FieldReader reader(document, "", kAnswerType);
    reader.Read("access_token", &token.AccessToken);
    reader.Read("token_type", &token.TokenType);
    reader.Read("refresh_token", &token.RefreshToken);
    return reader.err();
  });
  // The local token may be partly filled when decoding fails, so an empty one is returned with the
  // error.
  if (err) return {Token(), MapUAAError(err)};
  return {token, nullptr};
}

// The key is sent as the password of the fixed user name "apikey", under the same grant as a
// user's own password.
Result<Token> uaaRepository::AuthenticateAPIKey(const std::string& apiKey) {
  return getToken({{"grant_type", "password"}, {"username", "apikey"}, {"password", apiKey}});
}

Result<Token> uaaRepository::AuthenticatePassword(const std::string& username,
                                                  const std::string& password) {
  return getToken({{"grant_type", "password"}, {"username", username}, {"password", password}});
}

// A password login with one more field, which carries the identity token to connect.
Result<Token> uaaRepository::AuthenticatePasswordAndConnectIAM(const std::string& username,
                                                               const std::string& password,
                                                               const std::string& iamToken) {
  return getToken({{"grant_type", "password"},
                   {"username", username},
                   {"password", password},
                   {"connect_to_iam_token", iamToken}});
}

// Uses the password grant as well, with the passcode in place of user name and password.
Result<Token> uaaRepository::AuthenticateSSO(const std::string& passcode) {
  return getToken({{"grant_type", "password"}, {"passcode", passcode}});
}

Result<Token> uaaRepository::AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                          const std::string& iamToken) {
  return getToken(
      {{"grant_type", "password"}, {"passcode", passcode}, {"connect_to_iam_token", iamToken}});
}

// Here the identity token is the credential itself, under a grant of its own, and not an addition
// to another login as in the ConnectIAM operations.
Result<Token> uaaRepository::AuthenticateWithIAMToken(const std::string& iamToken) {
  return getToken({{"grant_type", "iam_token"}, {"iam_token", iamToken}});
}

error uaaRepository::DisconnectIAM(const std::string& uaaToken) {
  rest::Request post("POST", config.UAAEndpoint + "/oauth/token/disconnect");
  // Sent exactly as given, so the caller must include the token type, as in "bearer U";
  // Token::Text() gives that form.
  post.Set("Authorization", uaaToken);
  // No decoding callback is passed, so a success with an empty body is accepted here, unlike in
  // getToken.
  return MapUAAError(client.Do(post).second);
}

Result<Token> uaaRepository::RefreshToken(const std::string& refreshToken) {
  return getToken({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
}

std::unique_ptr<UAARepository> NewUAARepository(UAAConfig config, rest::Client client) {
  return std::make_unique<uaaRepository>(std::move(config), std::move(client));
}

}  // namespace authentication
