/*
 * Exercises the plug-in context against real configuration files in a temporary home and against
 * HTTP servers on loopback. The ContextTest fixture clears the environment and points the host at
 * that home; tests write the files they need, build a context with InitPluginContext and compare
 * its answers, and often the files, with what they expect. TokenServer plays the identity service
 * and can run a hook in the middle of a refresh, which is how changes by another process are
 * staged.
 */
#include "plugin/context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "meridex/configuration/core_config/repository.h"
#include "platform/http/loopback_server.h"
#include "platform/json.h"
#include "platform/os.h"
#include "platform/stdio.h"

namespace plugin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Among the cases, "x.y" equals the empty text because unreadable parts count as 0, and "0.01.1"
// equals "0.1.1" because leading zeros carry no weight.
TEST(CompareVersionTest, PartsCompareAsNumbers) {
  struct Case {
    std::string left, right;
    int want;
  } cases[] = {
      {"0.10", "0.9", 1},    {"0.9", "0.10", -1},    {"0.1.1.0", "0.1.1", 0}, {"", "0.1.1", -1},
      {"0.2.x", "0.2.0", 0}, {"1.0", "0.1.1", 1},    {"0.1", "0.1.1", -1},    {"0.2.0", "0.2.0", 0},
      {"x.y", "", 0},        {"0.01.1", "0.1.1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersion(c.left, c.right), c.want) << c.left << " vs " << c.right;
  }
}

// The variables the context consults, cleared around every test.
const char* const kVariables[] = {
    "VIDUDIZIZIR_HOME",
    "MERIDEX_HOME",
    "IAM_ENDPOINT",
    "VAROZIDURED_IZEDU",
    "MERIDEX_TRACE",
    "VIDUDIZIZIR_COLOR",
    "MERIDEX_COLOR",
    "VIDUDIZIZIR_CLI",
    "MERIDEX_CLI",
    "VIDUDIZIZIR_PLUGIN_NAMESPACE",
    "MERIDEX_PLUGIN_NAMESPACE",
};

// A host configuration directory of its own for every test.
class ContextTest : public ::testing::Test {
 protected:
  // The clearing loop must run before VIDUDIZIZIR_HOME is set, since that name is itself in
  // kVariables. A variable inherited from the shell could otherwise override the values a test
  // writes.
  void SetUp() override {
    for (const char* name : kVariables) platform::Unsetenv(name);
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    home_ = fs::temp_directory_path() /
            ("context_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier run that stopped before TearDown would otherwise show up as host
    // configuration.
    fs::remove_all(home_);
    config_dir_ = home_ / ".vidudizizir";
    // Creates the parent as well. The file streams used by Write create no directories, so both
    // must exist before a test writes.
    fs::create_directories(config_dir_ / ".cf");
    platform::Setenv("VIDUDIZIZIR_HOME", home_.string());
  }
  // The environment belongs to the whole process, so what a test sets has to be removed before the
  // next one.
  void TearDown() override {
    for (const char* name : kVariables) platform::Unsetenv(name);
    fs::remove_all(home_);
  }

  void WriteConfig(const std::string& text) { Write(config_dir_ / "config.json", text); }
  void WriteCFConfig(const std::string& text) { Write(config_dir_ / ".cf" / "config.json", text); }
  std::string ReadConfig() { return Read(config_dir_ / "config.json"); }
  std::string ReadCFConfig() { return Read(config_dir_ / ".cf" / "config.json"); }

  // The stream is a temporary that closes at the end of the statement, so the text is on file
  // before anything reads it back. Opening truncates, so no earlier content survives.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // A file that cannot be opened reads as the empty text, not as an error.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path home_, config_dir_;
};

// Both files name an endpoint, so the answer shows which one was chosen. The versions sit on
// either side of 0.1.1: "0.1.1" takes the host's, while "0.1.0", "0.1" and the empty text take the
// Divov Foundry one.
TEST_F(ContextTest, APIEndpointFollowsTheVersionThatWroteTheHostFile) {
  WriteCFConfig(R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2.1"})");
  struct Case {
    std::string sdk_version, want;
  } cases[] = {
      {"0.1.1", "https://api.host"}, {"0.2.0", "https://api.host"}, {"1.0", "https://api.host"},
      {"0.1.0", "https://api.cf"},   {"0.1", "https://api.cf"},     {"", "https://api.cf"},
  };
  for (const Case& c : cases) {
    WriteConfig(R"({"APIEndpoint": "https://api.host", "SDKVersion": ")" + c.sdk_version + R"("})");
    // A new context for each case starts from the file just written.
    auto context = InitPluginContext("vornix");
    EXPECT_EQ(context->APIEndpoint(), c.want) << c.sdk_version;
    EXPECT_TRUE(context->HasAPIEndpoint());
    EXPECT_TRUE(context->HasTargetedCF());
  }
}

// Version 0.2.0 selects the host's endpoint, which the file does not have, and there is no Divov
// Foundry file to supply a target either.
TEST_F(ContextTest, NoEndpointAnywhere) {
  WriteConfig(R"({"SDKVersion": "0.2.0"})");
  auto context = InitPluginContext("vornix");
  EXPECT_EQ(context->APIEndpoint(), "");
  EXPECT_FALSE(context->HasAPIEndpoint());
  EXPECT_FALSE(context->HasTargetedCF());
  EXPECT_FALSE(context->IsLoggedIn());
}

TEST_F(ContextTest, EnvironmentWinsOverTraceAndColourSettings) {
  WriteConfig(R"({"Trace": "false", "ColorEnabled": "true"})");
  auto context = InitPluginContext("vornix");
  EXPECT_EQ(context->Trace(), "false");
  EXPECT_EQ(context->ColorEnabled(), "true");

  // For the trace, the first variable is empty and so passes the choice on to MERIDEX_TRACE. For
  // the colour, both variables are filled and VIDUDIZIZIR_COLOR wins, giving "false". The context
  // was built before these were set, which shows that they are looked up at each call.
  platform::Setenv("VAROZIDURED_IZEDU", "");
  platform::Setenv("MERIDEX_TRACE", "true");
  platform::Setenv("VIDUDIZIZIR_COLOR", "false");
  platform::Setenv("MERIDEX_COLOR", "true");
  EXPECT_EQ(context->Trace(), "true");
  EXPECT_EQ(context->ColorEnabled(), "false");
}

// One name is set through the MERIDEX_ prefix and the other through VIDUDIZIZIR_, so both
// spellings are covered.
TEST_F(ContextTest, HostNamesComeOnlyFromTheEnvironment) {
  auto context = InitPluginContext("vornix");
  EXPECT_EQ(context->CLIName(), "");
  EXPECT_EQ(context->CommandNamespace(), "");
  platform::Setenv("MERIDEX_CLI", "zephracloud");
  platform::Setenv("VIDUDIZIZIR_PLUGIN_NAMESPACE", "vx");
  EXPECT_EQ(context->CLIName(), "zephracloud");
  EXPECT_EQ(context->CommandNamespace(), "vx");
}

TEST_F(ContextTest, PluginDirectoryAndSettings) {
  auto context = InitPluginContext("vornix");
  fs::path dir = config_dir_ / "plugins" / "vornix";
  EXPECT_EQ(context->PluginDirectory(), dir.string());
  EXPECT_FALSE(fs::exists(dir));
  // Building the context reads nothing: the host files appear on first use.
  EXPECT_FALSE(fs::exists(config_dir_ / "config.json"));
  // Comparing addresses shows that repeated calls return the same store, not a new one each time.
  EXPECT_EQ(&context->PluginConfig(), &context->PluginConfig());
  // Set returns an error value, so false means success. The directory that was absent above exists
  // after this write.
  EXPECT_FALSE(context->PluginConfig().Set("TARGET_REGION", "us-south"));
  EXPECT_EQ(Read(dir / "config.json"), "{\n  \"TARGET_REGION\": \"us-south\"\n}");
}

// Without a stored flag the check is on. The second context is built after the file is written, so
// it sees the flag.
TEST_F(ContextTest, VersionCheck) {
  EXPECT_TRUE(InitPluginContext("vornix")->VersionCheckEnabled());
  WriteConfig(R"({"CheckCLIVersionDisabled": true})");
  EXPECT_FALSE(InitPluginContext("vornix")->VersionCheckEnabled());
}

// RegionID, Region and RegionType come back together as one models::Region, and "public" is also
// the expected CloudType. Any stored IAM token is not enough to show the mapping, so each getter
// is compared with its own value.
TEST_F(ContextTest, HostFileOperationsPassThrough) {
  WriteConfig(R"({"IAMToken": "Bearer abc", "IAMRefreshToken": "r", "Locale": "de_DE",
                  "RegionID": "zephra:yp:eu-de", "Region": "eu-de", "RegionType": "public",
                  "Account": {"GUID": "g", "Name": "n", "Owner": "o"}, "HTTPTimeout": 30,
                  "SSLDisabled": true, "IAMEndpoint": "https://iam"})");
  auto context = InitPluginContext("vornix");
  EXPECT_TRUE(context->IsLoggedIn());
  EXPECT_EQ(context->IAMToken(), "Bearer abc");
  EXPECT_EQ(context->IAMRefreshToken(), "r");
  EXPECT_EQ(context->Locale(), "de_DE");
  EXPECT_EQ(context->CloudName(), "meridex");
  EXPECT_EQ(context->CloudType(), "public");
  EXPECT_EQ(context->CurrentRegion(), (models::Region{"zephra:yp:eu-de", "eu-de", "public"}));
  EXPECT_EQ(context->CurrentAccount(), (models::Account{"g", "n", "o"}));
  EXPECT_TRUE(context->HasTargetedAccount());
  EXPECT_EQ(context->HTTPTimeout(), 30);
  EXPECT_TRUE(context->IsSSLDisabled());
  EXPECT_EQ(context->IAMEndpoint(), "https://iam");
}

TEST_F(ContextTest, ConfigurationErrorEndsTheRun) {
  // A directory in place of the host file can be neither read nor replaced.
  fs::create_directories(config_dir_ / "config.json");
  // Built outside RunUntilExit because construction does not touch the file; the failure comes
  // with the first getter.
  auto context = InitPluginContext("vornix");
  platform::CapturedStdio stdio;
  // RunUntilExit turns the exit into a status the test can check, so the test process itself goes
  // on.
  int status = platform::RunUntilExit([&] { context->IsLoggedIn(); });
  EXPECT_EQ(status, 1);
  EXPECT_THAT(stdio.err(), StartsWith("configuration error: "));
  EXPECT_THAT(stdio.err(), HasSubstr("config.json"));
}

// An identity service on loopback that hands out "new-access"/"new-refresh"
// for the refresh token "old-refresh" and refuses anything else.
class TokenServer {
 public:
  // The pattern accepts every path, so a request to a wrong one is recorded and shows up in the
  // comparison of `paths`. The handler keeps `this`, so the object must stay where it was built.
  TokenServer() {
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      paths.push_back(req.path);
      form = req.params;
      // Runs after the request has arrived and before the reply, so the refresh token has been
      // read from the configuration but the new pair is not yet stored.
      if (beforeAnswer) beforeAnswer();
      if (req.get_param_value("refresh_token") != "old-refresh") {
        res.status = 400;
        res.set_content(R"({"errorCode": "MXNIM0407E", "errorMessage": "expired"})",
                        "application/json");
        return;
      }
      res.set_content(R"({"access_token": "new-access", "refresh_token": "new-refresh", )"
                      R"("token_type": "Bearer"})",
                      "application/json");
    });
    url = server_.Start();
  }

  std::string url;
  std::vector<std::string> paths;
  std::multimap<std::string, std::string> form;
  // What another process does while the refresh is on its way.
  std::function<void()> beforeAnswer;

 private:
  // Declared after the fields the handler uses, so it is destroyed before them.
  platform::http::LoopbackServer server_;
};

// The refresh must change the two token members and leave the rest of the file's data alone, which
// the unknown member and the old version stamp are there to show.
TEST_F(ContextTest, RefreshIAMTokenStoresBothTokensByRawWrite) {
  TokenServer server;
  WriteConfig(R"({"IAMEndpoint": ")" + server.url +
              R"(", "IAMToken": "Bearer old", "IAMRefreshToken": "old-refresh",
                  "Unknown": {"b": 1, "a": "<x>"}, "SDKVersion": "0.1.0"})");
  auto context = InitPluginContext("vornix");
  auto [token, err] = context->RefreshIAMToken();
  ASSERT_FALSE(err) << err.Error();
  // The result joins the token type and the access token, in the same form as the stored IAMToken.
  EXPECT_EQ(token, "Bearer new-access");
  EXPECT_EQ(server.paths, std::vector<std::string>{"/identity/token"});
  // The whole form is compared, so an extra or missing field fails the test too.
  EXPECT_EQ(server.form, (std::multimap<std::string, std::string>{{"grant_type", "refresh_token"},
                                                                  {"refresh_token", "old-refresh"},
                                                                  {"response_type", "cloud_iam"}}));
  // Members the host file keeps for others survive, sorted; the version
  // stamp stays as it was.
  EXPECT_EQ(ReadConfig(),
            "{\n"
            "  \"IAMEndpoint\": \"" +
                server.url +
                "\",\n"
                "  \"IAMRefreshToken\": \"new-refresh\",\n"
                "  \"IAMToken\": \"Bearer new-access\",\n"
                "  \"SDKVersion\": \"0.1.0\",\n"
                "  \"Unknown\": {\n"
                "    \"a\": \"\\u003cx\\u003e\",\n"
                "    \"b\": 1\n"
                "  }\n"
                "}");
  // The context that made the refresh gives the new tokens without being rebuilt.
  EXPECT_EQ(context->IAMToken(), "Bearer new-access");
  EXPECT_EQ(context->IAMRefreshToken(), "new-refresh");
}

// Another process changes the host file while the refresh is on its way.
TEST_F(ContextTest, RefreshDoesNotUndoWhatHappenedMeanwhile) {
  TokenServer server;
  struct Case {
    const char* name;
    std::function<void(core_config::ReadWriter&)> meanwhile;
    // These two are what the refresh returns; the three after them are what the host file holds
    // afterwards.
    std::string wantToken, wantError;
    std::string wantAccess, wantRefresh, wantRegion;
  };
  // A logout turns the refresh into an error and leaves both tokens empty. A target change and the
  // new tokens must both survive. A login elsewhere keeps its own tokens in the file, although the
  // refresh still returns the token it was issued.
  const Case cases[] = {
      {"logout", [](core_config::ReadWriter& host) { host.ClearSession(); }, "",
       kLoggedOutDuringRefresh, "", "", "eu-de"},
      {"target change",
       [](core_config::ReadWriter& host) {
         host.SetRegion({"zephra:yp:jp-tok", "jp-tok", "p"});
       },
       "Bearer new-access", "", "Bearer new-access", "new-refresh", "jp-tok"},
      {"login elsewhere",
       [](core_config::ReadWriter& host) {
         host.SetIAMToken("Bearer other");
         host.SetIAMRefreshToken("other-refresh");
       },
       "Bearer new-access", "", "Bearer other", "other-refresh", "eu-de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(R"({"IAMEndpoint": ")" + server.url +
                R"(", "IAMToken": "Bearer old", "IAMRefreshToken": "old-refresh",)"
                R"( "Region": "eu-de"})");
    // A second configuration object over the same file plays the other process. The hook refers to
    // the current case, so it is set anew on each turn.
    server.beforeAnswer = [&] {
      auto host = core_config::NewCoreConfig([](platform::error err) { FAIL() << err.Error(); });
      c.meanwhile(*host);
    };
    auto context = InitPluginContext("vornix");
    // Makes the context read the old session first, so that the file then changes behind a
    // configuration already in use.
    ASSERT_TRUE(context->IsLoggedIn());

    auto [token, err] = context->RefreshIAMToken();

    EXPECT_EQ(token, c.wantToken);
    EXPECT_EQ(err.Error(), c.wantError);
    auto [file, parseErr] = platform::json::Parse(ReadConfig());
    ASSERT_FALSE(parseErr);
    // The default "?" tells a missing member from an empty one: after the logout the token members
    // must be present and empty.
    EXPECT_EQ(file.value("IAMToken", "?"), c.wantAccess);
    EXPECT_EQ(file.value("IAMRefreshToken", "?"), c.wantRefresh);
    EXPECT_EQ(file.value("Region", "?"), c.wantRegion);
    // The context has to agree with the file, not with the token it has just returned.
    EXPECT_EQ(context->IAMToken(), c.wantAccess);
  }
}

TEST_F(ContextTest, RefreshIAMTokenEndpointChoice) {
  TokenServer server;
  // No refresh can succeed at this address. In the second case the host file names it, so success
  // proves that IAM_ENDPOINT was preferred.
  platform::http::SilentSocket refusing(false);
  struct Case {
    std::string env;     // IAM_ENDPOINT, "-" for unset
    std::string config;  // the host file's IAMEndpoint
    std::string path;    // the path the service saw, "" for no request
    std::string error;   // the refresh's error, "" for success
  } cases[] = {
      {"-", server.url, "/identity/token", ""}, {server.url, refusing.url(), "/identity/token", ""},
      {"", server.url, "/identity/token", ""},  {server.url + "/", "", "//identity/token", ""},
      {"-", "", "", "IAM endpoint is not set"}, {"", "", "", "IAM endpoint is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("IAM_ENDPOINT=" + c.env + " config=" + c.config);
    // One server serves all cases, so the paths of the previous case have to go first.
    server.paths.clear();
    // The dash is needed because an empty IAM_ENDPOINT is a case of its own: set, but passed over
    // in favour of the host file.
    if (c.env == "-") {
      platform::Unsetenv("IAM_ENDPOINT");
    } else {
      platform::Setenv("IAM_ENDPOINT", c.env);
    }
    WriteConfig(R"({"IAMEndpoint": ")" + c.config + R"(", "IAMRefreshToken": "old-refresh"})");
    auto [token, err] = InitPluginContext("vornix")->RefreshIAMToken();
    EXPECT_EQ(err.Error(), c.error);
    // With no endpoint at all, the refresh must fail before a request is sent.
    if (c.path.empty()) {
      EXPECT_TRUE(server.paths.empty());
    } else {
      EXPECT_EQ(server.paths, std::vector<std::string>{c.path});
    }
  }
}

// Covers three kinds of failure: the service refuses the token "stale" with status 400, nothing
// answers at the address, and a success answer comes without an access token.
TEST_F(ContextTest, FailedRefreshStoresNothing) {
  TokenServer server;
  platform::http::SilentSocket refusing(false);
  // A success answer that lacks a token would log the user out for good.
  platform::http::LoopbackServer tokenless;
  tokenless.server().Post(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"refresh_token": "only-refresh", "token_type": "Bearer"})",
                    "application/json");
  });
  std::string tokenless_url = tokenless.Start();
  for (const std::string& endpoint : {server.url, refusing.url(), tokenless_url}) {
    std::string file = R"({"IAMEndpoint": ")" + endpoint +
                       R"(", "IAMToken": "Bearer old", "IAMRefreshToken": "stale"})";
    WriteConfig(file);
    auto context = InitPluginContext("vornix");
    auto [token, err] = context->RefreshIAMToken();
    EXPECT_TRUE(err) << endpoint;
    EXPECT_EQ(token, "");
    EXPECT_EQ(context->IAMToken(), "Bearer old");
    EXPECT_EQ(context->IAMRefreshToken(), "stale");
    // The text is compared as a whole. A rewrite by the configuration would sort and indent the
    // members, so even one that kept the same values would be noticed.
    EXPECT_EQ(ReadConfig(), file);
  }
}

// An identity service that takes the connection and never answers ends the
// refresh after the service client's own bound, not never.
TEST_F(ContextTest, SilentIdentityServiceEndsTheRefreshInThirtySeconds) {
  // The bound is checked directly first; the exchange below then waits it out, so this test takes
  // about thirty seconds.
  EXPECT_EQ(TokenHTTPClient()->timeout, std::chrono::seconds(30));
  platform::http::SilentSocket silent(true);
  WriteConfig(R"({"IAMEndpoint": ")" + silent.url() + R"(", "IAMRefreshToken": "r"})");
  auto start = std::chrono::steady_clock::now();
  auto [token, err] = InitPluginContext("vornix")->RefreshIAMToken();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(err);
  // The text must name the timeout, since another kind of connection error would not show that the
  // bound was at work.
  EXPECT_THAT(err.Error(), HasSubstr("Client.Timeout exceeded while awaiting headers"));
  // The lower limit leaves a second for timer differences. The upper one is below 60 seconds, so a
  // second full wait after the first would fail the test.
  EXPECT_GE(took, std::chrono::seconds(29));
  EXPECT_LT(took, std::chrono::seconds(45));
  EXPECT_EQ(ReadConfig(), R"({"IAMEndpoint": ")" + silent.url() + R"(", "IAMRefreshToken": "r"})");
}

TEST_F(ContextTest, RefreshUAAToken) {
  // No Divov Foundry file exists yet, so this call must end at the endpoint check.
  auto [none, err] = InitPluginContext("vornix")->CF().RefreshUAAToken();
  EXPECT_EQ(err.Error(), "CloudFoundry API endpoint is not set");

  platform::http::LoopbackServer uaa;
  std::string path, form_token;
  uaa.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    path = req.path;
    form_token = req.get_param_value("refresh_token");
    res.set_content(R"({"access_token": "ua", "token_type": "bearer", "refresh_token": "ur"})",
                    "application/json");
  });
  std::string url = uaa.Start();
  // UaaEndpoint names a different host than AuthorizationEndpoint, so the request arriving at the
  // local server shows which of the two the refresh uses.
  WriteCFConfig(R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2",
                    "AuthorizationEndpoint": ")" +
                url + R"(", "UaaEndpoint": "https://elsewhere",
                    "RefreshToken": "cf-refresh"})");
  auto context = InitPluginContext("vornix");
  auto [token, uerr] = context->CF().RefreshUAAToken();
  ASSERT_FALSE(uerr) << uerr.Error();
  // The token type keeps the lower case in which the service sent it.
  EXPECT_EQ(token, "bearer ua");
  EXPECT_EQ(path, "/oauth/token");
  EXPECT_EQ(form_token, "cf-refresh");
  EXPECT_EQ(context->CF().UAAToken(), "bearer ua");
  EXPECT_EQ(context->CF().UAARefreshToken(), "ur");
  // The getters above could answer from memory, so the file is read as well to show that the token
  // was saved.
  EXPECT_THAT(ReadCFConfig(), HasSubstr("\"AccessToken\": \"bearer ua\""));
}

}  // namespace
}  // namespace plugin
