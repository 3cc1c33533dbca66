#include "meridex/authentication/iam_auth_repository.h"

#include "common/rest/error_response.h"
#include "meridex/authentication/errors.h"
#include "platform/base64.h"
#include "platform/json.h"
#include "platform/redact.h"

namespace authentication {
namespace {

using platform::error;
using platform::Result;

const char kInvalidTokenCode[] = "MXNIM0407E";

// The identity service's error body.
struct IAMError {
  std::string ErrorCode;     // "errorCode"
  std::string ErrorMessage;  // "errorMessage"
  std::string ErrorDetails;  // "errorDetails"
};

// Turns an identity error body with a code into its error kind; every other
// failure passes unchanged.
error MapIAMError(const error& err) {
  // A failure that is not an ErrorResponse, such as a refused connection, has no server body to
  // read and goes back as it came.
  const auto* response = err.As<rest::ErrorResponse>();
  if (!response) return err;
  auto [document, parse_err] = platform::json::ParseValue(response->Message);
  if (parse_err) return err;
  IAMError body;
  platform::json::FieldReader reader(document, "IAMError", "authentication.IAMError");
  reader.Read("errorCode", &body.ErrorCode);
  reader.Read("errorMessage", &body.ErrorMessage);
  reader.Read("errorDetails", &body.ErrorDetails);
  // Without a code there is no kind to choose, so a body such as {"errorMessage":"x"} keeps the
  // REST error with its status and raw text.
  if (reader.err() || body.ErrorCode.empty()) return err;
  // Details win over the message: "expired" with details "since noon" gives "since noon", while
  // empty details fall back to "expired".
  std::string description = body.ErrorDetails.empty() ? body.ErrorMessage : body.ErrorDetails;
  if (body.ErrorCode == kInvalidTokenCode) return error::Make<InvalidTokenError>(description);
  return error::Make<ServerError>(response->StatusCode, body.ErrorCode, description);
}

// The form fields whose values are credentials.
bool SecretField(const std::string& name) {
  return name == "apikey" || name == "password" || name == "passcode" || name == "refresh_token" ||
         name == "access_token";
}

// An identity service may quote what it was sent in its answer: the texts
// the error shows then hold none of the request's secrets, in any of the
// encodings they were sent in.
error WithoutSecrets(const error& err, const std::vector<std::string>& secrets) {
  if (const auto* server = err.As<ServerError>()) {
    return error::Make<ServerError>(server->StatusCode,
                                    platform::Redact(server->ErrorCode, secrets),
                                    platform::Redact(server->Description, secrets));
  }
  if (const auto* invalid = err.As<InvalidTokenError>()) {
    return error::Make<InvalidTokenError>(platform::Redact(invalid->Description, secrets));
  }
  if (const auto* response = err.As<rest::ErrorResponse>()) {
    return error::Make<rest::ErrorResponse>(response->StatusCode,
                                            platform::Redact(response->Message, secrets));
  }
  return err;
}

// A token the login can be kept with: present, of a sane size, and nothing
// in it that could not travel in a header or be stored as it came: no blank
// and no control character, C0, DEL or C1.
bool UsableToken(const std::string& token) {
  constexpr size_t kMaxTokenSize = size_t{64} << 10;
  if (token.empty() || token.size() > kMaxTokenSize) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    if (c < 0x21 || c == 0x7f) return false;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    if (c == 0xc2 && i + 1 < token.size() &&
        (static_cast<unsigned char>(token[i + 1]) & 0xe0) == 0x80) {
      return false;
    }
  }
  return true;
}

Token IAMToken(const tokenResponse& response) {
  return {response.AccessToken, response.RefreshToken, response.TokenType};
}

// Both kinds of token take their type from the answer's one token_type.
Token UAAToken(const tokenResponse& response) {
  return {response.UAAAccessToken, response.UAARefreshToken, response.TokenType};
}

}  // namespace

Result<tokenResponse> iamAuthRepository::getToken(const tokenRequest& request) {
  rest::Request post("POST", config.TokenEndpoint);
  const ClientCredentials& credentials = config.Credentials;
  post.Set("Authorization", "Basic " + platform::base64::StdEncode(credentials.IAMClientID + ":" +
                                                                   credentials.IAMClientSecret));
  std::string response_type;
  if (request.iamTokenRequired) response_type = "cloud_iam";
  if (request.uaaTokenRequired) response_type += response_type.empty() ? "uaa" : ",uaa";
  post.Field("response_type", response_type);
  if (request.uaaTokenRequired) {
    post.Field("uaa_client_id", credentials.UAAClientID).Field("uaa_client_secret", "");
  }
  post.Field("grant_type", request.grantType);
  for (const auto& [name, value] : request.data) post.Field(name, value);

  tokenResponse answer;
  auto [response, err] = client.Do(post, [&answer](const platform::json::Value& document) {
    platform::json::FieldReader reader(document, "tokenResponse", "authentication.tokenResponse");
    reader.Read("access_token", &answer.AccessToken);
    reader.Read("refresh_token", &answer.RefreshToken);
    reader.Read("uaa_token", &answer.UAAAccessToken);
    reader.Read("uaa_refresh_token", &answer.UAARefreshToken);
    reader.Read("token_type", &answer.TokenType);
    return reader.err();
  });
  if (err) {
    std::vector<std::string> secrets = SecretsOf(credentials);
    for (const auto& [name, value] : request.data) {
      if (SecretField(name)) secrets.push_back(value);
    }
    return {tokenResponse(), WithoutSecrets(MapIAMError(err), secrets)};
  }
  // Storing an answer without both tokens would log the user out for good:
  // the refresh token on disk is the only way back in.
  if (request.iamTokenRequired &&
      (!UsableToken(answer.AccessToken) || !UsableToken(answer.RefreshToken))) {
    return {tokenResponse(),
            error::Make<InvalidTokenError>(
                "the identity service answered without a usable access and refresh token")};
  }
  return {answer, nullptr};
}

Result<Token> iamAuthRepository::getIAMToken(const std::string& grantType,
                                             std::map<std::string, std::string> data) {
  // The braces fill tokenRequest in declaration order: identity token wanted, UAA token not
  // wanted, grant, fields.
  auto [response, err] = getToken({true, false, grantType, std::move(data)});
  if (err) return {Token(), err};
  return {IAMToken(response), nullptr};
}

Result<Token> iamAuthRepository::AuthenticateAPIKey(const std::string& apiKey) {
  return getIAMToken("urn:zephra:params:oauth:grant-type:apikey", {{"apikey", apiKey}});
}

Result<Token> iamAuthRepository::AuthenticatePassword(const std::string& username,
                                                      const std::string& password) {
  return getIAMToken("password", {{"username", username}, {"password", password}});
}

Result<Token> iamAuthRepository::AuthenticateSSO(const std::string& passcode) {
  return getIAMToken("urn:zephra:params:oauth:grant-type:passcode", {{"passcode", passcode}});
}

// The identity token travels as the access_token form field, and the result comes from the
// answer's uaa_token and uaa_refresh_token.
Result<Token> iamAuthRepository::GetUAAToken(const std::string& iamAccessToken) {
  auto [response, err] = getToken({false,
                                   true,
                                   "urn:zephra:params:oauth:grant-type:derive",
                                   {{"access_token", iamAccessToken}}});
  if (err) return {Token(), err};
  return {UAAToken(response), nullptr};
}

Result<Token> iamAuthRepository::RefreshToken(const std::string& refreshToken) {
  return getIAMToken("refresh_token", {{"refresh_token", refreshToken}});
}

Result<Token> iamAuthRepository::RefreshTokenToLinkAccounts(
    const std::string& refreshToken, const core_config::AccountsInfo& account) {
  return getIAMToken("refresh_token", {{"refresh_token", refreshToken},
                                       {"bss_account", account.AccountID},
                                       {"orlo_account", account.OrloAccountID}});
}

Result<std::pair<Token, Token>> iamAuthRepository::RefreshTokenToLinkAccountsAndGetUAAToken(
    const std::string& refreshToken, const core_config::AccountsInfo& account) {
  // The account pair is sent as RefreshTokenToLinkAccounts sends it: the
  // operation exists to link those accounts.
  auto [response, err] = getToken({true,
                                   true,
                                   "refresh_token",
                                   {{"refresh_token", refreshToken},
                                    {"bss_account", account.AccountID},
                                    {"orlo_account", account.OrloAccountID}}});
  if (err) return {{}, err};
  // One answer supplies both tokens, so a failure gives the caller neither.
  return {{IAMToken(response), UAAToken(response)}, nullptr};
}

std::unique_ptr<IAMAuthRepository> NewIAMAuthRepository(IAMConfig config, rest::Client client) {
  return std::make_unique<iamAuthRepository>(std::move(config), std::move(client));
}

}  // namespace authentication
