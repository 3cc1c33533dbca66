/*
 * Exercises Session's login, logout, region and locale calls against a real configuration on disk
 * and an identity server on the loopback interface. The fixture gives each test its own temporary
 * directory and server, and its handler records the requests that reach it. Tests act through one
 * configuration object, then open a second one on the same files, so they check what was stored
 * and not what is held in memory. The request count tells a login refused by the server from one
 * that failed before anything was sent.
 */
#include "vidudizizir/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "i18n/i18n.h"
#include "meridex/configuration/core_config/repository.h"
#include "platform/http/loopback_server.h"
#include "platform/os.h"

namespace vidudizizir {
namespace {

namespace fs = std::filesystem;

constexpr char kTokens[] =
    R"({"access_token":"new-access","refresh_token":"new-refresh","token_type":"Bearer"})";

// A temporary host configuration, a loopback identity service that grants
// tokens for the API key "right-key", and a clean slate of the variables
// login reads.
class SessionTest : public ::testing::Test {
 protected:
  // The token client's error texts go through the translation function.
  static void SetUpTestSuite() { i18n::Init(); }

  void SetUp() override {
    // Saved before anything that can fail, since TearDown restores from this map. An empty
    // optional marks a variable that was not set, which differs from one set to an empty string.
    for (const char* name : {"IAM_ENDPOINT", "VIDUDIZIZIR_API_KEY", "MERIDEX_API_KEY"}) {
      std::string value;
      saved_[name] = platform::LookupEnv(name, &value) ? std::optional(value) : std::nullopt;
      platform::Unsetenv(name);
    }
    // mkdtemp overwrites the six X's in place, so the string must be writable and holds the real
    // path only after the call.
    std::string tmpl = (fs::temp_directory_path() / "session_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    config_ = Config();

    identity_.server().Post(
        "/identity/token", [this](const httplib::Request& req, httplib::Response& res) {
          // Counted before the key is checked, so refused logins count too.
          ++requests_;
          form_ = req.params;
          if (req.get_param_value("apikey") == "right-key") {
            res.set_content(kTokens, "application/json");
            return;
          }
          res.status = 400;
          res.set_content(R"({"errorCode":"MXNIM0415E","errorMessage":"API key not found"})",
                          "application/json");
        });
    url_ = identity_.Start();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        platform::Setenv(name, *value);
      else
        platform::Unsetenv(name);
    }
    fs::remove_all(dir_);
  }

  // The configuration files as a fresh process would see them.
  std::unique_ptr<core_config::ReadWriter> Config() {
    // Any configuration error fails the running test, even where the test itself doesn't look for
    // one.
    return core_config::NewCoreConfigFromPath(
        (dir_ / "cf.json").string(), (dir_ / "config.json").string(),
        [](platform::error err) { ADD_FAILURE() << "configuration error: " << err.Error(); });
  }

  platform::error Login(const std::string& key, const std::string& endpoint,
                        const std::string& region = "") {
    // Session holds only a reference to the configuration, so a new one for each call still sees
    // what earlier logins stored.
    Session session(*config_);
    return session.Login(key, endpoint, region);
  }

  fs::path dir_;
  std::unique_ptr<core_config::ReadWriter> config_;
  platform::http::LoopbackServer identity_;
  std::string url_;
  int requests_ = 0;
  std::multimap<std::string, std::string> form_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(SessionTest, LoginReplacesTheSessionWithTheGrantedTokens) {
  config_->SetIAMToken("Bearer old-access");
  config_->SetIAMRefreshToken("old-refresh");
  config_->SetAccount({"account-guid", "account", "owner"});

  platform::error err = Login("right-key", url_, "us-south");
  ASSERT_FALSE(err) << err.Error();
  // Compares the whole form, so an extra or repeated field fails as well as a missing one.
  EXPECT_EQ(form_, (std::multimap<std::string, std::string>{
                       {"apikey", "right-key"},
                       {"grant_type", "urn:zephra:params:oauth:grant-type:apikey"},
                       {"response_type", "cloud_iam"}}));

  auto stored = Config();
  // The stored token is the type and the access token joined by a space.
  EXPECT_EQ(stored->IAMToken(), "Bearer new-access");
  EXPECT_EQ(stored->IAMRefreshToken(), "new-refresh");
  EXPECT_EQ(stored->IAMEndpoint(), url_);
  EXPECT_EQ(stored->CurrentRegion(), (models::Region{"zephra:yp:us-south", "us-south", "public"}));
  // The account set above belonged to the old session and must not outlive it.
  EXPECT_EQ(stored->CurrentAccount().GUID, "");
  EXPECT_TRUE(stored->IsLoggedIn());
}

// Login clears the old session only after the server has granted tokens, so a refusal leaves the
// tokens and region untouched, even though a new region was passed.
TEST_F(SessionTest, RefusedLoginKeepsTheOldSession) {
  config_->SetIAMToken("Bearer old-access");
  config_->SetIAMRefreshToken("old-refresh");
  config_->SetRegion({"zephra:yp:eu-de", "eu-de", "public"});

  EXPECT_EQ(Login("wrong-key", url_, "us-south").Error(),
            "Remote server error. Status code: 400, error code: MXNIM0415E, message: API key not "
            "found");
  auto stored = Config();
  EXPECT_EQ(stored->IAMToken(), "Bearer old-access");
  EXPECT_EQ(stored->IAMRefreshToken(), "old-refresh");
  EXPECT_EQ(stored->CurrentRegion().Name, "eu-de");
}

TEST_F(SessionTest, IdentityEndpointFromFlagThenEnvironmentThenConfiguration) {
  const std::string dead = "http://127.0.0.1:1";  // refuses connections
  struct Case {
    std::string flag, env, stored;
  };
  // In each case the live server stands at the first non-empty source and every later one is dead,
  // so a wrong order fails to connect. An empty variable counts as unset.
  for (const Case& c : {Case{url_, dead, dead}, Case{"", url_, dead}, Case{"", "", url_}}) {
    SCOPED_TRACE(c.flag + "|" + c.env + "|" + c.stored);
    platform::Setenv("IAM_ENDPOINT", c.env);
    // Set anew each round, because a successful login overwrites the stored endpoint with the one
    // it used.
    config_->SetIAMEndpoint(c.stored);
    platform::error err = Login("right-key", c.flag);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(Config()->IAMEndpoint(), url_);
  }

  platform::Setenv("IAM_ENDPOINT", "");
  config_->SetIAMEndpoint("");
  EXPECT_EQ(Login("right-key", "").Error(),
            "No identity endpoint: give -a IDENTITY_ENDPOINT or set IAM_ENDPOINT.");
  // One request for each of the three cases; the login without an endpoint sent none.
  EXPECT_EQ(requests_, 3);
}

TEST_F(SessionTest, ApiKeyFromFlagFileOrEnvironment) {
  // Login cuts the line at "\n" and then strips the "\r", leaving exactly the key the server
  // accepts.
  std::ofstream(dir_ / "key") << "right-key\r\n";
  std::ofstream(dir_ / "empty") << "\n";
  platform::Setenv("VIDUDIZIZIR_API_KEY", "right-key");
  EXPECT_FALSE(Login("", url_));
  EXPECT_FALSE(Login("@" + (dir_ / "key").string(), url_));
  EXPECT_EQ(requests_, 2);

  EXPECT_EQ(Login("@" + (dir_ / "missing").string(), url_).Error(),
            "Cannot read the API key from " + (dir_ / "missing").string() + ".");
  EXPECT_EQ(Login("@" + (dir_ / "empty").string(), url_).Error(),
            (dir_ / "empty").string() + " holds no API key.");
  // A file with no line end in reach is not read to its end.
  EXPECT_EQ(Login("@/dev/zero", url_).Error(),
            "/dev/zero holds no API key (its first line is over 64 KiB).");
  // Reading a directory fails without reaching an end of file, which sets it apart from an empty
  // or short file.
  EXPECT_EQ(Login("@" + dir_.string(), url_).Error(),
            "Cannot read the API key from " + dir_.string() + ".");
  platform::Unsetenv("VIDUDIZIZIR_API_KEY");
  EXPECT_EQ(Login("", url_).Error(),
            "No API key: give --apikey KEY, --apikey @FILE or set VIDUDIZIZIR_API_KEY.");
  // Still two: the failures above came before any request, and a bad key file did not fall back to
  // the valid key in the environment.
  EXPECT_EQ(requests_, 2);
}

TEST_F(SessionTest, LogoutTargetAndLocale) {
  ASSERT_FALSE(Login("right-key", url_, "us-south"));
  Session session(*config_);
  session.Target("eu-gb");
  session.SetLocale("fr_FR");
  // Logout comes last, to show that the region and locale set before it survive while the tokens
  // go.
  session.Logout();

  auto stored = Config();
  EXPECT_FALSE(stored->IsLoggedIn());
  EXPECT_EQ(stored->IAMRefreshToken(), "");
  EXPECT_EQ(stored->IAMEndpoint(), url_);
  EXPECT_EQ(stored->CurrentRegion(), (models::Region{"zephra:yp:eu-gb", "eu-gb", "public"}));
  EXPECT_EQ(stored->Locale(), "fr_FR");
}

}  // namespace
}  // namespace vidudizizir
