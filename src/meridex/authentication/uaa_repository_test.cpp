/*
 * Checks the UAA client against a local HTTP server that records each request and replies with
 * whatever status and body the test has set. One table compares the exact form of each operation
 * that returns a token, another the error text for each kind of failure, and a separate test
 * covers the disconnect call, which sends no form.
 */
#include "meridex/authentication/uaa_repository.h"

#include <gtest/gtest.h>

#include <functional>

#include "i18n/i18n.h"
#include "meridex/authentication/errors.h"
#include "platform/http/loopback_server.h"

namespace authentication {
namespace {

using platform::http::LoopbackServer;

// Keeps the last request in seen_ and the next reply in status_ and answer_; the defaults describe
// a successful token answer.
class UAARepositoryTest : public testing::Test {
 protected:
  void SetUp() override {
    i18n::Init();
    // One handler serves both endpoints, so tests tell them apart by seen_.path.
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = req;
      res.status = status_;
      res.set_content(answer_, "application/json");
    };
    server_.server().Post("/oauth/token", record).Post("/oauth/token/disconnect", record);
    // The server's bare address is passed because the repository appends the paths itself. Of the
    // three credentials, the UAA client uses just the last, "ef".
    repository_ = NewUAARepository({server_.Start(), {"ab", "cd", "ef"}}, rest::Client());
  }

  LoopbackServer server_;
  httplib::Request seen_;
  int status_ = 200;
  std::string answer_ = R"({"access_token":"A","token_type":"bearer","refresh_token":"R"})";
  std::unique_ptr<UAARepository> repository_;
};

TEST_F(UAARepositoryTest, EveryOperationSendsItsFields) {
  struct Case {
    std::string name;
    std::function<platform::Result<Token>(UAARepository&)> call;
    std::string body;
  };
  // The expected bodies are sorted by field name, and each carries "scope=" although no operation
  // lists it, since getToken adds it.
  for (const Case& c : std::vector<Case>{
           {"api key", [](auto& r) { return r.AuthenticateAPIKey("K"); },
            "grant_type=password&password=K&scope=&username=apikey"},
           {"password", [](auto& r) { return r.AuthenticatePassword("u", "p"); },
            "grant_type=password&password=p&scope=&username=u"},
           {"password and iam",
            [](auto& r) { return r.AuthenticatePasswordAndConnectIAM("u", "p", "I"); },
            "connect_to_iam_token=I&grant_type=password&password=p&scope=&username=u"},
           {"sso", [](auto& r) { return r.AuthenticateSSO("123"); },
            "grant_type=password&passcode=123&scope="},
           {"sso and iam", [](auto& r) { return r.AuthenticateSSOAndConnectIAM("123", "I"); },
            "connect_to_iam_token=I&grant_type=password&passcode=123&scope="},
           {"iam token", [](auto& r) { return r.AuthenticateWithIAMToken("I"); },
            "grant_type=iam_token&iam_token=I&scope="},
           {"refresh", [](auto& r) { return r.RefreshToken("R0"); },
            "grant_type=refresh_token&refresh_token=R0&scope="},
       }) {
    auto [token, err] = c.call(*repository_);
    ASSERT_FALSE(err) << c.name << ": " << err.Error();
    EXPECT_EQ(seen_.path, "/oauth/token") << c.name;
    EXPECT_EQ(seen_.body, c.body) << c.name;
    // Token lists access, refresh and type in that order, while the answer has the type second, so
    // a mix-up of members would show.
    EXPECT_EQ(token, (Token{"A", "R", "bearer"})) << c.name;
    // The UAA client ID with an empty secret: "ef:".
    EXPECT_EQ(seen_.get_header_value("Authorization"), "Basic ZWY6") << c.name;
    EXPECT_EQ(seen_.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen_.get_header_value("Accept"), "application/json");
  }
}

TEST_F(UAARepositoryTest, DisconnectSendsTheAuthorizationAsGiven) {
  // An empty body with status 200 counts as success for a disconnect, whereas a token request
  // fails on it with "empty response body".
  answer_ = "";
  EXPECT_FALSE(repository_->DisconnectIAM("bearer U"));
  EXPECT_EQ(seen_.path, "/oauth/token/disconnect");
  EXPECT_EQ(seen_.body, "");
  EXPECT_EQ(seen_.get_header_value("Authorization"), "bearer U");
  EXPECT_EQ(seen_.get_header_value("Accept"), "application/json");
  // With no form fields the request goes out as JSON instead of form data.
  EXPECT_EQ(seen_.get_header_value("Content-Type"), "application/json");

  // The same call now fails, which shows that disconnect errors are mapped to the same kinds as
  // those of token requests.
  status_ = 401;
  answer_ = R"({"error":"invalid-token","error_description":"gone"})";
  EXPECT_EQ(repository_->DisconnectIAM("bearer U").Error(), "Invalid token: gone");
}

// The first three rows have a code and give the three typed errors. The others fall back to the
// REST client's text: a body without a code, one that is not JSON, and an empty one despite status
// 200.
TEST_F(UAARepositoryTest, FailureMapping) {
  struct Case {
    std::string name;
    int status;
    std::string body, want;
  };
  for (const Case& c : std::vector<Case>{
           {"invalid token", 401, R"({"error":"invalid-token","error_description":"expired"})",
            "Invalid token: expired"},
           {"invalid grant", 400, R"({"error":"invalid_grant","error_description":"bad refresh"})",
            "Invalid grant type: bad refresh"},
           {"other", 503, R"({"error":"unavailable","error_description":"later"})",
            "Remote server error. Status code: 503, error code: unavailable, message: later"},
           {"no code", 400, R"({"error_description":"x"})",
            "Error response from server. Status code: 400; message: {\"error_description\":\"x\"}"},
           {"not json", 502, "<html>",
            "Error response from server. Status code: 502; message: <html>"},
           {"empty success", 200, "", "empty response body"},
       }) {
    status_ = c.status;
    answer_ = c.body;
    auto [token, err] = repository_->RefreshToken("R0");
    EXPECT_EQ(err.Error(), c.want) << c.name;
    // No token may accompany an error.
    EXPECT_EQ(token, Token()) << c.name;
  }
  // The code alone decides the kind: a missing description is left empty and does not turn the
  // error back into the REST client's own.
  status_ = 400;
  answer_ = R"({"error":"invalid_grant"})";
  EXPECT_NE(repository_->RefreshToken("R0").second.As<InvalidGrantTypeError>(), nullptr);
}

}  // namespace
}  // namespace authentication
