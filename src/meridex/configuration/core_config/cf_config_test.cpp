/*
 * Exercises cfConfig against a file at cfPath_: a test writes the file or leaves it missing, opens
 * it through openCF, calls setters, then checks the file text or the getters. Two ways of saving
 * show in the expected text: a full write emits the whole record in its own order, while a token
 * write keeps the file's members, sorted by key. Several cases start from wrong-typed members or
 * another format version and check what is kept, reset or written back. Errors passed to the
 * handler gather in errors_, which some tests require to stay empty.
 */
#include "meridex/configuration/core_config/cf_config.h"

#include <gtest/gtest.h>

#include "meridex/configuration/core_config/test_files.h"
#include "meridex/configuration/disk_persistor.h"
#include "platform/base64.h"

namespace core_config {
namespace {

namespace fs = std::filesystem;

// The exact text of a newly created file, so member order and indentation count. "cf" and the
// CF-Community entry are defaults set before the load; a record reset to zero values has neither.
constexpr char kNewFile[] = R"({
  "ConfigVersion": 3,
  "Target": "",
  "APIVersion": "",
  "AuthorizationEndpoint": "",
  "LoggregatorEndpoint": "",
  "DopplerEndpoint": "",
  "UaaEndpoint": "",
  "RoutingAPIEndpoint": "",
  "AccessToken": "",
  "RefreshToken": "",
  "UAAOAuthClient": "cf",
  "UAAOAuthClientSecret": "",
  "SSHOAuthClient": "",
  "OrganizationFields": {
    "GUID": "",
    "Name": "",
    "QuotaDefinition": {
      "name": "",
      "memory_limit": 0,
      "instance_memory_limit": 0,
      "total_routes": 0,
      "total_services": 0,
      "non_basic_services_allowed": false,
      "app_instance_limit": 0
    }
  },
  "SpaceFields": {
    "GUID": "",
    "Name": "",
    "AllowSSH": false
  },
  "SSLDisabled": false,
  "AsyncTimeout": 0,
  "Trace": "",
  "ColorEnabled": "",
  "Locale": "",
  "PluginRepos": [
    {
      "Name": "CF-Community",
      "URL": "https://plugins.divovfoundry.org"
    }
  ],
  "MinCLIVersion": "",
  "MinRecommendedCLIVersion": ""
})";

class CFConfigTest : public ConfigFilesTest {
 protected:
  // Each call builds a new persistor and configuration on the same path, so a second call reads
  // what the first one saved, as another run would.
  std::shared_ptr<cfConfig> openCF() {
    return createCFConfigFromPersistor(
        std::make_shared<configuration::DiskPersistor>(cfPath_.string()),
        [this](platform::error err) { errors_.push_back(err.Error()); });
  }
};

TEST_F(CFConfigTest, MissingFileIsCreatedWithTheCommunityRepository) {
  auto cf = openCF();
  // The query comes before the file check because a ConfigStore loads, and here creates the file,
  // on first use.
  EXPECT_FALSE(cf->IsLoggedIn());
  EXPECT_EQ(read(cfPath_), kNewFile);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CFConfigTest, FileOfAnotherVersionReadsAsEmpty) {
  // The second file has no ConfigVersion at all, which must count as another version just as 2
  // does.
  const std::string files[] = {
      R"({"ConfigVersion":2,"AccessToken":"bearer t","Target":"https://api.cf.example"})",
      R"({"AccessToken":"bearer t","Target":"https://api.cf.example"})",
  };
  for (const std::string& file : files) {
    write(cfPath_, file);
    auto cf = openCF();

    EXPECT_FALSE(cf->IsLoggedIn()) << file;
    EXPECT_EQ(cf->APIEndpoint(), "") << file;
    EXPECT_EQ(read(cfPath_), file);  // kept until the next full write

    // This full write starts from the reset record, so the old token and target vanish and the
    // "cf" client default is gone too. 22 and 20 are the lengths of the texts replaced: for
    // "UAAOAuthClient": "cf", 16 for the quoted key, 2 for the colon and space, 4 for the quoted
    // value.
    cf->SetSSHOAuthClient("ssh-proxy");
    std::string expected = kNewFile;
    expected.replace(expected.find(R"("UAAOAuthClient": "cf")"), 22, R"("UAAOAuthClient": "")");
    expected.replace(expected.find(R"("SSHOAuthClient": "")"), 20,
                     R"("SSHOAuthClient": "ssh-proxy")");
    // `repos` starts at the array's opening bracket, so the position of "]" plus one is the
    // array's length. After the reset the list is written as null, not as [].
    const std::string repos = expected.substr(expected.find("[\n    {"));
    expected.replace(expected.find("[\n    {"), repos.find("]") + 1, "null");
    EXPECT_EQ(read(cfPath_), expected) << file;
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CFConfigTest, QuotaWithoutGUIDHasNoGuidMember) {
  write(cfPath_, R"({"ConfigVersion":3,"OrganizationFields":{"GUID":"o1","Name":"org",)"
                 R"("QuotaDefinition":{"guid":"","name":"small","memory_limit":1024}}})");
  auto cf = openCF();
  EXPECT_TRUE(cf->HasTargetedOrganization());
  EXPECT_EQ(cf->CurrentOrganization().QuotaDefinition.MemoryLimitInMB, 1024);

  // A full write is needed here, since a raw write would keep the file's own empty "guid". The
  // search is case-sensitive, so the "GUID" keys of the organization and space do not match.
  cf->SetLocale("de");
  EXPECT_EQ(read(cfPath_).find("\"guid\""), std::string::npos);

  models::OrganizationFields org = cf->CurrentOrganization();
  org.QuotaDefinition.GUID = "q1";
  cf->SetOrganization(org);
  EXPECT_NE(read(cfPath_).find(
                "\"QuotaDefinition\": {\n      \"guid\": \"q1\",\n      \"name\": \"small\""),
            std::string::npos);
}

TEST_F(CFConfigTest, TokenWriteKeepsUnknownMembersSorted) {
  write(cfPath_,
        R"({"ConfigVersion":3,"AccessToken":"bearer old","RefreshToken":"r","zExtra":{"k":[1]},)"
        R"("Target":"https://api.cf.example"})");
  auto cf = openCF();

  // Both setters change members inside the text that was read: zExtra survives, members the file
  // lacked are not added, and the keys come out sorted instead of in record order.
  cf->SetUAAToken("bearer new");
  cf->SetUAARefreshToken("r2");

  EXPECT_EQ(read(cfPath_), R"({
  "AccessToken": "bearer new",
  "ConfigVersion": 3,
  "RefreshToken": "r2",
  "Target": "https://api.cf.example",
  "zExtra": {
    "k": [
      1
    ]
  }
})");
  EXPECT_EQ(cf->UAARefreshToken(), "r2");
}

TEST_F(CFConfigTest, WrongTypedMemberKeepsWhatWasReadForTheTokenWrite) {
  write(cfPath_,
        R"({"ConfigVersion":3,"Target":"https://api.cf.example","SSLDisabled":"yes","Extra":1})");
  // SSLDisabled is a bool, so "yes" fails the parse after the other members are applied; the token
  // write then starts from the repaired `raw`.
  auto cf = openCF();

  cf->SetUAAToken("bearer new");

  auto [file, err] = platform::json::Parse(read(cfPath_));
  ASSERT_FALSE(err);
  EXPECT_EQ(file["AccessToken"], "bearer new");
  EXPECT_EQ(file["Target"], "https://api.cf.example");
  EXPECT_EQ(file["ConfigVersion"], 3);
  EXPECT_EQ(file["SSLDisabled"], false);  // the wrong-typed member, at its default
  EXPECT_EQ(file["Extra"], 1);            // a member the record does not know stays
}

// A number is judged by its literal as written: an exponent or a fraction
// is refused by an integer field even where its value is whole, so the
// token write keeps the field at its default.
TEST_F(CFConfigTest, ARefusedNumberIsNotWrittenBackAsItsValue) {
  // These literals equal 100, 1, 25 and 100, so the expected 0 cannot come from converting the
  // value.
  for (std::string literal : {"1e2", "1.0", "2.50e1", "1E+2"}) {
    write(cfPath_, R"({"ConfigVersion":3,"Target":"t","AsyncTimeout":)" + literal + "}");
    auto cf = openCF();
    cf->SetUAAToken("bearer new");
    auto [file, err] = platform::json::Parse(read(cfPath_));
    ASSERT_FALSE(err) << literal;
    EXPECT_EQ(file["AsyncTimeout"], 0) << literal;
    EXPECT_EQ(file["Target"], "t") << literal;
  }
}

// AsyncTimeout is unsigned: a negative, fractional, exponent-form, too large
// or non-numeric value is a wrong-typed member (the file is rewritten with the
// member at its default); a whole value within the unsigned range is kept.
TEST_F(CFConfigTest, AsyncTimeoutTakesOnlyUnsignedWholeNumbers) {
  // `want` is text because it is compared with the file's text, which keeps the largest values
  // exact.
  struct Case {
    std::string value;
    std::string want;
  };
  // The last three values mark the range: 18446744073709551616 is 2^64, one too many for uint64_t;
  // 9223372036854775808 is 2^63, which a signed 64-bit integer could not hold;
  // 18446744073709551615 is 2^64 - 1, the maximum.
  for (const Case& c : std::vector<Case>{{"-1", "0"},
                                         {"1.5", "0"},
                                         {"\"60\"", "0"},
                                         {"60", "60"},
                                         {"1e3", "0"},
                                         {"18446744073709551616", "0"},
                                         {"9223372036854775808", "9223372036854775808"},
                                         {"18446744073709551615", "18446744073709551615"}}) {
    write(cfPath_, R"({"ConfigVersion":3,"Target":"t","AsyncTimeout":)" + c.value + "}");
    auto cf = openCF();
    EXPECT_EQ(cf->APIEndpoint(), "t") << c.value;
    cf->SetAPIVersion("v");
    // The trailing comma and newline pin the end of the number, so a wanted 60 would not match
    // 600.
    EXPECT_NE(read(cfPath_).find("\"AsyncTimeout\": " + c.want + ",\n"), std::string::npos)
        << c.value << "\n"
        << read(cfPath_);
  }
  // Wrong-typed members are repaired on load without reaching the error handler.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CFConfigTest, TargetQueriesAndUnsetAPI) {
  auto cf = openCF();
  cf->SetAPIEndpoint("https://api.cf.example");
  // An endpoint alone does not count; the API version must be set too.
  EXPECT_FALSE(cf->HasAPIEndpoint());
  cf->SetAPIVersion("3.1");
  EXPECT_TRUE(cf->HasAPIEndpoint());
  cf->SetAuthenticationEndpoint("https://login.example");
  cf->SetUAAEndpoint("https://uaa.example");
  cf->SetRoutingAPIEndpoint("https://routing.example");
  cf->SetLoggregatorEndpoint("wss://logs.example");
  cf->SetDopplerEndpoint("wss://doppler.example");
  cf->SetSSHOAuthClient("ssh-proxy");
  cf->SetMinCFCLIVersion("6.0");
  cf->SetMinRecommendedCFCLIVersion("7.0");
  cf->SetUAAToken("bearer t");
  cf->SetUAARefreshToken("r");
  cf->SetOrganization({"o1", "org", {}});
  // A space with a GUID but an empty name is not targeted.
  cf->SetSpace({"s1", "", true});
  EXPECT_TRUE(cf->HasTargetedOrganization());
  EXPECT_FALSE(cf->HasTargetedSpace());
  cf->SetSpace({"s1", "dev", true});
  EXPECT_TRUE(cf->HasTargetedSpace());
  EXPECT_EQ(cf->RoutingAPIEndpoint(), "https://routing.example");

  cf->UnsetAPI();

  // The reopened configuration shows that the change reached the file and not just the record in
  // memory. UnsetAPI clears the endpoints and API version but keeps the SSH client, minimum
  // versions, tokens, organization and space.
  auto reopened = openCF();
  for (CFConfig* c : {static_cast<CFConfig*>(cf.get()), static_cast<CFConfig*>(reopened.get())}) {
    EXPECT_EQ(c->APIEndpoint(), "");
    EXPECT_EQ(c->APIVersion(), "");
    EXPECT_EQ(c->AuthenticationEndpoint(), "");
    EXPECT_EQ(c->UAAEndpoint(), "");
    EXPECT_EQ(c->RoutingAPIEndpoint(), "");
    EXPECT_EQ(c->LoggregatorEndpoint(), "");
    EXPECT_EQ(c->DopplerEndpoint(), "");
    EXPECT_EQ(c->SSHOAuthClient(), "ssh-proxy");
    EXPECT_EQ(c->MinCFCLIVersion(), "6.0");
    EXPECT_EQ(c->MinRecommendedCFCLIVersion(), "7.0");
    EXPECT_EQ(c->UAAToken(), "bearer t");
    EXPECT_EQ(c->UAARefreshToken(), "r");
    EXPECT_EQ(c->CurrentOrganization().Name, "org");
    EXPECT_EQ(c->CurrentSpace(), (models::SpaceFields{"s1", "dev", true}));
  }

  cf->ClearSession();
  EXPECT_FALSE(cf->IsLoggedIn());
  EXPECT_EQ(cf->UAARefreshToken(), "");
  EXPECT_EQ(cf->CurrentOrganization(), models::OrganizationFields{});
  EXPECT_EQ(cf->CurrentSpace(), models::SpaceFields{});
}

TEST_F(CFConfigTest, UserClaimsOfTheAccessToken) {
  auto cf = openCF();
  // The claims sit in the middle of three dot-separated parts, as base64 of a JSON object; "h" and
  // "s" merely fill the outer places.
  cf->SetUAAToken("bearer h." +
                  platform::base64::StdEncode(
                      R"({"user_name":"ann","email":"ann@example.com","user_id":"u-1"})") +
                  ".s");
  EXPECT_EQ(cf->Username(), "ann");
  EXPECT_EQ(cf->UserEmail(), "ann@example.com");
  EXPECT_EQ(cf->UserGUID(), "u-1");
  // A token without such parts yields empty claims, yet still counts as logged in because a token
  // is stored.
  cf->SetUAAToken("bearer garbage");
  EXPECT_EQ(cf->UserEmail(), "");
  EXPECT_TRUE(cf->IsLoggedIn());
}

}  // namespace
}  // namespace core_config
