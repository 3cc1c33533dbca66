#include "vx/auth_token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "vx/api.h"
#include "vx/test_server.h"

namespace vx {
namespace {

namespace http = platform::http;
using loopback::Answer;
using loopback::RecordedRequest;
using loopback::TestServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A server that plays both the identity service (at /identity/token) and
// the Vornix service, handing out numbered tokens.
class TokenTest : public ::testing::Test {
 protected:
  // Targets other than the exact token path get 200 with "{}". That decodes as a collection
  // without resources, which is enough for GetKeys to succeed.
  void SetUp() override {
    server.Respond([this](const RecordedRequest& r) {
      if (r.target != "/identity/token") return Answer{200, "{}"};
      ++tokens_issued;
      // An empty token_body selects the generated answer. The counter has already been raised, so
      // the first token with default settings is "tok1" with a lifetime of 3600 seconds.
      return Answer{token_status,
                    token_body.empty()
                        ? R"({"access_token":"tok)" + std::to_string(tokens_issued) +
                              R"(","refresh_token":"ref","token_type":"Bearer","expires_in":)" +
                              std::to_string(expires_in) + "}"
                        : token_body};
    });
  }

  // Fills in only the settings a test left empty, except InstanceID, which is overwritten every
  // time. The default key holds a blank and an ampersand so that form escaping becomes visible in
  // the request body.
  std::unique_ptr<API> Client(ClientConfig config = {}) {
    if (config.APIKey.empty()) config.APIKey = "my key&1";
    if (config.TokenURL.empty()) config.TokenURL = server.url() + "/identity/token";
    config.InstanceID = "instance-1";
    return loopback::NewTestClient(server, config);
  }

  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const RecordedRequest& r : server.requests()) targets.push_back(r.target);
    return targets;
  }

  TestServer server;
  http::Context ctx;
  int tokens_issued = 0;
  int64_t expires_in = 3600;
  int token_status = 200;
  std::string token_body;
};

TEST_F(TokenTest, ExchangesTheAPIKeyOnceAndReusesTheToken) {
  auto api = Client();
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  auto requests = server.requests();
  // Two calls make three requests: one token exchange, then two service calls sharing its token.
  ASSERT_EQ(requests.size(), 3u);

  const RecordedRequest& token = requests[0];
  EXPECT_EQ(token.method, "POST");
  EXPECT_EQ(token.target, "/identity/token");
  // Form encoding turns the blank into "+", "&" into "%26" and each colon of the grant type into
  // "%3A". An unescaped "&" would split the key into two form fields.
  EXPECT_EQ(token.body,
            "apikey=my+key%261&grant_type=urn%3Azephra%3Aparams%3Aoauth%3Agrant-type%3Aapikey");
  EXPECT_THAT(token.Values("Content-Type"), ElementsAre("application/x-www-form-urlencoded"));
  EXPECT_THAT(token.Values("Accept"), ElementsAre("application/json"));
  EXPECT_THAT(token.Values("Authorization"), IsEmpty());
  EXPECT_THAT(token.Values("Meridex-Instance"), IsEmpty());

  for (size_t i : {1, 2}) {
    EXPECT_EQ(requests[i].target, "/api/v2/keys?limit=2000&offset=0");
    EXPECT_THAT(requests[i].Values("Authorization"), ElementsAre("Bearer tok1"));
  }
  EXPECT_EQ(api->AuthToken.AccessToken, "tok1");
  EXPECT_EQ(api->AuthToken.RefreshToken, "ref");
}

TEST_F(TokenTest, ShortLivedTokensAreFetchedForEveryRequest) {
  for (int64_t seconds : {int64_t{60}, int64_t{1}, int64_t{-5}, INT64_MIN}) {
    expires_in = seconds;
    tokens_issued = 0;
    auto api = Client();
    ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
    ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
    EXPECT_EQ(tokens_issued, 2) << seconds;
  }
}

// Any 64-bit lifetime is taken as stated, however long.
TEST_F(TokenTest, LongLivedTokensAreReused) {
  for (int64_t seconds : {int64_t{3000000000}, INT64_MAX}) {
    expires_in = seconds;
    tokens_issued = 0;
    auto api = Client();
    ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
    ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
    EXPECT_EQ(tokens_issued, 1) << seconds;
    EXPECT_EQ(api->AuthToken.ExpiresInSeconds, seconds);
  }
}

TEST_F(TokenTest, AnExpiredCacheIsReplacedKeepingFieldsTheAnswerLacks) {
  auto api = Client();
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  // Moving the expiry into the past makes the cached token stale without waiting for the clock.
  api->AuthToken.expiration = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // This answer has no refresh_token. Decoding leaves absent fields untouched, so "ref" from the
  // first answer must survive.
  token_body = R"({"access_token":"fresh","token_type":"Bearer","expires_in":3600})";
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  EXPECT_EQ(tokens_issued, 2);
  EXPECT_THAT(server.requests().back().Values("Authorization"), ElementsAre("Bearer fresh"));
  EXPECT_EQ(api->AuthToken.RefreshToken, "ref");
}

TEST_F(TokenTest, AMissingTokenTypeLeavesALeadingBlank) {
  token_body = R"({"access_token":"bare","expires_in":3600})";
  auto api = Client();
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  // The header value is the type, a blank and the token. It is read from the client because
  // whitespace around a header value is not preserved reliably over HTTP.
  EXPECT_EQ(api->Headers.Get("Authorization"), " bare");
}

TEST_F(TokenTest, ConfiguredAuthorizationNeverFetchesAToken) {
  auto api = Client({.Authorization = "Bearer configured"});
  ASSERT_FALSE(api->GetKeys(ctx, 0, 0).second);
  // The context value wins over the configured one for this call only, and neither leads to a
  // token fetch.
  http::Context with_value =
      http::Context::WithValue(ctx, ContextKeyAuthorization, std::string("Bearer ctx"));
  ASSERT_FALSE(api->GetKeys(with_value, 0, 0).second);
  EXPECT_EQ(tokens_issued, 0);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0].Values("Authorization"), ElementsAre("Bearer configured"));
  EXPECT_THAT(requests[1].Values("Authorization"), ElementsAre("Bearer ctx"));
}

TEST_F(TokenTest, TokenFailuresStopTheRequestBeforeTheService) {
  token_status = 400;
  token_body = R"({"errorCode":"BXNIM0415E","errorMessage":"Provided API key could not be found"})";
  auto api = Client();
  // The code and the message of the identity service's answer are joined with a colon.
  EXPECT_EQ(api->GetKeys(ctx, 0, 0).second.Error(),
            "BXNIM0415E:Provided API key could not be found");
  EXPECT_THAT(Targets(), ElementsAre("/identity/token"));

  token_status = 200;
  // A failed fetch sets no expiry, so the next request asks again.
  token_body = "{\"access_token\":";
  EXPECT_EQ(api->GetKeys(ctx, 0, 0).second.Error(), "unexpected end of JSON input");
  EXPECT_EQ(Targets().size(), 2u);

  // The port is not a number, so the URL fails to parse before anything is sent and the request
  // count stays at 2.
  auto unparsable = Client({.TokenURL = "http://h:port/token"});
  EXPECT_EQ(unparsable->GetKeys(ctx, 0, 0).second.Error(),
            "parse \"http://h:port/token\": invalid port \":port\" after host");
  EXPECT_EQ(Targets().size(), 2u);
}

}  // namespace
}  // namespace vx
