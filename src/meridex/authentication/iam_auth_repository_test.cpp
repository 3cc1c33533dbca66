#include "meridex/authentication/iam_auth_repository.h"

#include <gtest/gtest.h>

#include <functional>

#include "i18n/i18n.h"
#include "meridex/authentication/errors.h"
#include "platform/http/loopback_server.h"
#include "platform/os.h"

namespace authentication {
namespace {

using platform::http::LoopbackServer;

// Each token has its own value, so a mix-up between access and refresh or identity and UAA tokens
// shows in the comparisons. expires_in has no counterpart in tokenResponse.
const char kTokens[] =
    "{\"access_token\":\"A\",\"refresh_token\":\"R\",\"uaa_token\":\"UA\","
    "\"uaa_refresh_token\":\"UR\",\"token_type\":\"Bearer\",\"expires_in\":3600}";

// Holds the server, the canned reply and a repository pointed at that server. Unless a test
// changes it, the reply is status 200 with kTokens.
class IAMAuthRepositoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The expected error texts are the untranslated ones, so the translation function is set up
    // afresh before each test.
    i18n::Init();
    // The handler reads status_ and answer_ when a request arrives, not when it is registered, so
    // tests can change them between calls.
    server_.server().Post("/identity/token",
                          [this](const httplib::Request& req, httplib::Response& res) {
                            seen_ = req;
                            res.status = status_;
                            res.set_content(answer_, "application/json");
                          });
    // The credentials are, in order, the identity client ID "ab", its secret "cd" and the UAA
    // client ID "ef". Giving them here keeps the environment's overrides out of these tests.
    repository_ = NewIAMAuthRepository({server_.Start() + "/identity/token", {"ab", "cd", "ef"}},
                                       rest::Client());
  }

  LoopbackServer server_;
  httplib::Request seen_;
  int status_ = 200;
  std::string answer_ = kTokens;
  std::unique_ptr<IAMAuthRepository> repository_;
};

TEST_F(IAMAuthRepositoryTest, RefreshTokenPostsTheForm) {
  auto [token, err] = repository_->RefreshToken("old refresh");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(token, (Token{"A", "R", "Bearer"}));
  // The body arrives sorted by field name, not in the order getToken adds the fields, and the
  // blank in the refresh token is sent as a plus sign.
  EXPECT_EQ(seen_.body,
            "grant_type=refresh_token&refresh_token=old+refresh&response_type=cloud_iam");
  // The Base64 form of "ab:cd", the client ID and secret joined by a colon.
  EXPECT_EQ(seen_.get_header_value("Authorization"), "Basic YWI6Y2Q=");
  EXPECT_EQ(seen_.get_header_value("Accept"), "application/json");
  EXPECT_EQ(seen_.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
}

// Members the answer record lacks are skipped whatever number they hold.
TEST_F(IAMAuthRepositoryTest, AnswerMembersBeyondTheRecordAreSkipped) {
  // 1e400 is beyond the range of a double and the 30-digit integer beyond 64 bits, so an attempt
  // to convert either one could fail the whole answer.
  answer_ = R"({"access_token":"A","refresh_token":"R","token_type":"Bearer",)"
            R"("expires_in":1e400,"expiration":123456789012345678901234567890})";
  auto [token, err] = repository_->RefreshToken("old refresh");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(token, (Token{"A", "R", "Bearer"}));
}

// Compares the whole body for each operation, so a field too many fails as surely as a missing
// one. The UAA client fields, for instance, appear in the "uaa token" row and in no other.
TEST_F(IAMAuthRepositoryTest, EveryOperationSendsItsGrantAndFields) {
  core_config::AccountsInfo accounts{"bss1", "orlo1"};
  struct Case {
    std::string name;
    std::function<platform::Result<Token>(IAMAuthRepository&)> call;
    std::string body;
    Token want;
  };
  Token iam{"A", "R", "Bearer"};
  // The "password" row uses values with form syntax in them: "p&w" must arrive as p%26w and "u@x"
  // as u%40x, or the ampersand would split the password into two fields.
  for (const Case& c : std::vector<Case>{
           {"api key", [](auto& r) { return r.AuthenticateAPIKey("K"); },
            "apikey=K&grant_type=urn%3Azephra%3Aparams%3Aoauth%3Agrant-type%3Aapikey&"
            "response_type=cloud_iam",
            iam},
           {"password", [](auto& r) { return r.AuthenticatePassword("u@x", "p&w"); },
            "grant_type=password&password=p%26w&response_type=cloud_iam&username=u%40x", iam},
           {"sso", [](auto& r) { return r.AuthenticateSSO("123"); },
            "grant_type=urn%3Azephra%3Aparams%3Aoauth%3Agrant-type%3Apasscode&passcode=123&"
            "response_type=cloud_iam",
            iam},
           {"uaa token",
            [](auto& r) { return r.GetUAAToken("IAMT"); },
            "access_token=IAMT&grant_type=urn%3Azephra%3Aparams%3Aoauth%3Agrant-type%3Aderive&"
            "response_type=uaa&uaa_client_id=ef&uaa_client_secret=",
            {"UA", "UR", "Bearer"}},
           {"link accounts", [&](auto& r) { return r.RefreshTokenToLinkAccounts("RT", accounts); },
            "bss_account=bss1&grant_type=refresh_token&orlo_account=orlo1&refresh_token=RT&"
            "response_type=cloud_iam",
            iam},
       }) {
    // Each call overwrites seen_, so the body is compared before the next row runs.
    auto [token, err] = c.call(*repository_);
    ASSERT_FALSE(err) << c.name << ": " << err.Error();
    EXPECT_EQ(seen_.body, c.body) << c.name;
    EXPECT_EQ(token, c.want) << c.name;
  }
}

// One request asks for both kinds; the comma in "cloud_iam,uaa" arrives encoded as %2C. The pair
// holds the identity token first and the UAA token second.
TEST_F(IAMAuthRepositoryTest, LinkAccountsAndGetUAATokenAsksForBoth) {
  auto [tokens, err] =
      repository_->RefreshTokenToLinkAccountsAndGetUAAToken("RT", {"bss1", "orlo1"});
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(tokens.first, (Token{"A", "R", "Bearer"}));
  EXPECT_EQ(tokens.second, (Token{"UA", "UR", "Bearer"}));
  EXPECT_EQ(seen_.body,
            "bss_account=bss1&grant_type=refresh_token&orlo_account=orlo1&refresh_token=RT&"
            "response_type=cloud_iam%2Cuaa&uaa_client_id=ef&uaa_client_secret=");
}

// Covers both outcomes of MapIAMError: bodies with a code become a typed error, and the rest keep
// the REST client's own text. The last row is a failure despite its status 200, because a token
// request needs a body.
TEST_F(IAMAuthRepositoryTest, FailureMapping) {
  struct Case {
    std::string name;
    int status;
    std::string body, want;
    // Both false means the error passed through unchanged.
    bool invalid_token, server_error;
  };
  for (const Case& c : std::vector<Case>{
           {"invalid token, message", 400,
            R"({"errorCode":"MXNIM0407E","errorMessage":"expired","errorDetails":""})",
            "Invalid token: expired", true, false},
           {"invalid token, details win", 400,
            R"({"errorCode":"MXNIM0407E","errorMessage":"expired","errorDetails":"since noon"})",
            "Invalid token: since noon", true, false},
           {"other code", 500, R"({"errorCode":"MXNIM0415E","errorMessage":"bad \"key\""})",
            "Remote server error. Status code: 500, error code: MXNIM0415E, message: bad \"key\"",
            false, true},
           {"code beside a huge number", 400,
            R"({"errorCode":"MXNIM0407E","errorMessage":"expired","status":1e400})",
            "Invalid token: expired", true, false},
           {"not json", 401, "denied",
            "Error response from server. Status code: 401; message: denied", false, false},
           {"no code", 400, R"({"errorMessage":"x"})",
            "Error response from server. Status code: 400; message: {\"errorMessage\":\"x\"}",
            false, false},
           {"empty success", 200, "", "empty response body", false, false},
       }) {
    status_ = c.status;
    answer_ = c.body;
    auto [token, err] = repository_->RefreshToken("RT");
    EXPECT_EQ(err.Error(), c.want) << c.name;
    EXPECT_EQ(err.As<InvalidTokenError>() != nullptr, c.invalid_token) << c.name;
    EXPECT_EQ(err.As<ServerError>() != nullptr, c.server_error) << c.name;
    // A failed call hands back an empty Token, never a partly filled one.
    EXPECT_EQ(token, Token()) << c.name;
  }
}

// An identity service that quotes the request back shows none of its
// secrets, in none of the forms they were sent in: the grant's credential
// form-encoded, the client secret in the Basic authorisation, either raw.
TEST(IAMAuthRepositorySecretsTest, AnAnswerQuotingTheRequestShowsNoSecret) {
  LoopbackServer server;
  server.server().Post("/identity/token", [](const httplib::Request& req, httplib::Response& res) {
    const std::string quoted = req.body + " " + req.get_header_value("Authorization");
    res.status = 400;
    if (req.body.find("passcode") != std::string::npos) {
      res.set_content("rejected " + quoted, "text/plain");
    } else if (req.body.find("apikey") != std::string::npos) {
      res.set_content(R"({"errorCode":"MXNIM0407E","errorMessage":")" + quoted + R"("})",
                      "application/json");
    } else {
      res.set_content(R"({"errorCode":"MXNIM0415E","errorMessage":")" + quoted + R"("})",
                      "application/json");
    }
  });
  const std::string secret = "cl1ent+secret/x";
  auto repository = NewIAMAuthRepository({server.Start() + "/identity/token", {"id", secret, "ef"}},
                                         rest::Client());
  const std::string credential = "my+key/with=all&kinds%";
  struct Case {
    std::string name;
    platform::error err;
  } cases[] = {
      {"refresh", repository->RefreshToken(credential).second},
      {"api key", repository->AuthenticateAPIKey(credential).second},
      {"passcode", repository->AuthenticateSSO(credential).second},
      {"password", repository->AuthenticatePassword("ann", credential).second},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.err) << c.name;
    const std::string text = c.err.Error();
    EXPECT_NE(text.find("***Value redacted***"), std::string::npos) << c.name << ": " << text;
    for (const std::string& leaked : {credential, std::string("my%2Bkey%2Fwith%3Dall%26kinds%25"),
                                      secret, std::string("aWQ6Y2wxZW50K3NlY3JldC94")}) {
      EXPECT_EQ(text.find(leaked), std::string::npos) << c.name << ": " << text;
    }
  }
  EXPECT_TRUE(cases[0].err.As<ServerError>());
  EXPECT_TRUE(cases[1].err.As<InvalidTokenError>());
  EXPECT_NE(cases[2].err.Error().find("Status code: 400"), std::string::npos);
}

// An answer that would leave the login without a usable token pair is
// refused whole: the caller stores nothing.
TEST_F(IAMAuthRepositoryTest, AnswerWithoutBothTokensIsRefused) {
  std::string huge(64 * 1024 + 1, 'a');
  for (const std::string& body : std::vector<std::string>{
           "{}",
           "null",
           R"({"refresh_token":"R","token_type":"Bearer"})",
           R"({"access_token":"A","token_type":"Bearer"})",
           R"({"access_token":"","refresh_token":"R"})",
           R"({"access_token":"A","refresh_token":""})",
           R"({"access_token":"A\u001b[2J","refresh_token":"R"})",
           R"({"access_token":"A","refresh_token":"R R"})",
           R"({"access_token":"A\u007f","refresh_token":"R"})",
           R"({"access_token":"A\u0080","refresh_token":"R"})",
           R"({"access_token":"A","refresh_token":"\u009b2J"})",
           "{\"access_token\":\"A\xc2\x85\",\"refresh_token\":\"R\"}",
           R"({"access_token":"A","refresh_token":"R\n"})",
           R"({"access_token":")" + huge + R"(","refresh_token":"R"})",
       }) {
    answer_ = body;
    auto [token, err] = repository_->RefreshToken("RT");
    ASSERT_TRUE(err) << body.substr(0, 80);
    EXPECT_TRUE(err.As<InvalidTokenError>()) << err.Error();
    EXPECT_EQ(token, Token()) << body.substr(0, 80);
  }
  // Characters beside the C1 range still pass.
  answer_ = R"({"access_token":"A\u00a0\u007e","refresh_token":"R\u00bf"})";
  EXPECT_FALSE(repository_->RefreshToken("RT").second);
  // A token of exactly the limit still passes.
  answer_ = R"({"access_token":")" + huge.substr(1) + R"(","refresh_token":"R"})";
  EXPECT_FALSE(repository_->RefreshToken("RT").second);
}

// Renders one error object twice, under French and then under the restored default. The texts can
// differ only if Error() translates on each call instead of when the error is made.
TEST_F(IAMAuthRepositoryTest, ErrorTextsAreTranslatedWhenShown) {
  status_ = 500;
  answer_ = R"({"errorCode":"MXNIM0415E","errorMessage":"m"})";
  platform::error err = repository_->RefreshToken("RT").second;
  i18n::T = i18n::Tfunc({"fr_FR"});
  std::string french = err.Error();
  // Restored before the checks, so that later tests do not inherit French.
  i18n::Init();
  EXPECT_NE(french, err.Error());
  // The service's code is filled in as a value and must survive translation.
  EXPECT_NE(french.find("MXNIM0415E"), std::string::npos) << french;
}

// Stands outside the fixture because it needs an endpoint that refuses connections. Such a failure
// has no server response, so MapIAMError must leave its text alone.
TEST(IAMAuthRepositoryFailureTest, TransportFailureIsReturnedUnchanged) {
  platform::http::SilentSocket closed(false);
  std::string endpoint = closed.url() + "/identity/token";
  auto repository = NewIAMAuthRepository({endpoint, {"ab", "cd", "ef"}}, rest::Client());
  EXPECT_EQ(repository->RefreshToken("RT").second.Error(),
            "Post \"" + endpoint + "\": dial tcp 127.0.0.1:" + std::to_string(closed.port()) +
                ": connect: connection refused");
}

TEST(ClientCredentialsTest, EnvironmentOverridesTheShippedValues) {
  // Cleared first, so that settings in the environment running the tests cannot pass for the
  // shipped values.
  for (const char* name :
       {"VORNIX_IAM_CLIENT_ID", "VORNIX_IAM_CLIENT_SECRET", "VORNIX_UAA_CLIENT_ID"}) {
    platform::Unsetenv(name);
  }
  ClientCredentials shipped = CredentialsFromEnvironment();
  EXPECT_EQ(shipped.IAMClientID, "mx");
  EXPECT_EQ(shipped.IAMClientSecret, "mx");
  EXPECT_EQ(shipped.UAAClientID, "df");

  platform::Setenv("VORNIX_IAM_CLIENT_ID", "id");
  // Set but empty counts as not set, so the secret below is still "mx".
  platform::Setenv("VORNIX_IAM_CLIENT_SECRET", "");
  platform::Setenv("VORNIX_UAA_CLIENT_ID", "uaa");
  ClientCredentials overridden = CredentialsFromEnvironment();
  EXPECT_EQ(overridden.IAMClientID, "id");
  EXPECT_EQ(overridden.IAMClientSecret, "mx");
  EXPECT_EQ(overridden.UAAClientID, "uaa");
  // A config built without explicit credentials reads these variables, so values left behind would
  // leak into later tests.
  for (const char* name :
       {"VORNIX_IAM_CLIENT_ID", "VORNIX_IAM_CLIENT_SECRET", "VORNIX_UAA_CLIENT_ID"}) {
    platform::Unsetenv(name);
  }
}

TEST(TokenTest, TextForm) {
  EXPECT_EQ((Token{"abc", "r", "Bearer"}).Text(), "Bearer abc");
  EXPECT_EQ((Token{"abc", "r", ""}).Text(), "abc");
  // With no access token the joined text is "Bearer " and the trailing blank is trimmed.
  EXPECT_EQ((Token{"", "r", "Bearer"}).Text(), "Bearer");
  // Joining gives " bearer", a blank and " abc\n"; only the ends are trimmed, so the two blanks in
  // the middle stay.
  EXPECT_EQ((Token{" abc\n", "", " bearer"}).Text(), "bearer  abc");
  // A no-break space at the end and an ideographic space at the start go too, as do the line
  // separator and next-line characters in the check after this one.
  EXPECT_EQ((Token{"abc\u00a0", "", "\u3000Bearer"}).Text(), "Bearer abc");
  EXPECT_EQ((Token{"abc\u2028\u0085", "", ""}).Text(), "abc");
}

}  // namespace
}  // namespace authentication
