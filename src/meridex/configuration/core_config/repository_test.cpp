#include "meridex/configuration/core_config/repository.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "meridex/configuration/core_config/cf_config_data.h"
#include "meridex/configuration/core_config/mx_config_data.h"
#include "meridex/configuration/core_config/test_files.h"
#include "meridex/configuration/disk_persistor.h"
#include "platform/base64.h"
#include "platform/stdio.h"

namespace core_config {
namespace {

namespace fs = std::filesystem;

// The exact text of a main file with nothing set, in the order of MXConfigData::ToRecord. A
// plug-in list that was never set is null here, unlike one that was emptied, and the version is
// blank because writing the defaults does not stamp it.
constexpr char kDefaultMainFile[] = R"({
  "APIEndpoint": "",
  "ConsoleEndpoint": "",
  "Region": "",
  "RegionID": "",
  "RegionType": "",
  "IAMEndpoint": "",
  "IAMToken": "",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "",
    "Name": "",
    "Owner": ""
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "QuorvelTargeted": false,
  "PluginRepos": null,
  "SSLDisabled": false,
  "Locale": "",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "SDKVersion": "",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})";

// A file as the host CLI leaves it, with members this record does not know.
constexpr char kHostFile[] =
    R"({"IAMToken":"Bearer old","Region":"eu-de","RegionID":"zephra:yp:eu-de",)"
    R"("SDKVersion":"0.1.0","Zeta":{"b":1,"a":[true,null]},"alpha":"<a&b>\u2028",)"
    R"("HTTPTimeout":30})";

// The mask drops the file type bits and keeps the permission bits. A failed stat gives 0, which
// matches none of the expected modes.
mode_t modeOf(const fs::path& path) {
  struct stat status;
  return ::stat(path.string().c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Builds a token of three parts separated by dots, of which only the middle one carries data; the
// outer parts are fillers.
std::string tokenWithClaims(const std::string& claims) {
  return "Bearer h." + platform::base64::StdEncode(claims) + ".s";
}

using RepositoryTest = ConfigFilesTest;

TEST_F(RepositoryTest, NothingIsReadBeforeTheFirstOperation) {
  auto config = open();
  EXPECT_FALSE(fs::exists(home_ / ".meridex"));
}

TEST_F(RepositoryTest, FreshHomeGetsBothFilesWithDefaults) {
  auto config = open();

  // One query is enough to create both files: the main file has no token, so IsLoggedIn goes on to
  // the Divov Foundry one.
  EXPECT_FALSE(config->IsLoggedIn());

  EXPECT_EQ(read(mxPath_), kDefaultMainFile);
  EXPECT_TRUE(fs::exists(cfPath_));  // consulted because the main file has no token
#ifndef _WIN32  // Windows files take the profile's access list instead of modes
  EXPECT_EQ(modeOf(home_ / ".meridex"), 0700u);
  EXPECT_EQ(modeOf(home_ / ".meridex" / ".cf"), 0700u);
  EXPECT_EQ(modeOf(mxPath_), 0600u);
  EXPECT_EQ(modeOf(cfPath_), 0600u);
#endif
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RepositoryTest, RawWriteKeepsUnknownMembersSorted) {
  write(mxPath_, kHostFile);
  auto config = open();

  config->SetIAMToken("Bearer new");

  EXPECT_EQ(read(mxPath_), R"({
  "HTTPTimeout": 30,
  "IAMToken": "Bearer new",
  "Region": "eu-de",
  "RegionID": "zephra:yp:eu-de",
  "SDKVersion": "0.1.0",
  "Zeta": {
    "a": [
      true,
      null
    ],
    "b": 1
  },
  "alpha": "\u003ca\u0026b\u003e\u2028"
})");
  EXPECT_EQ(config->IAMToken(), "Bearer new");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RepositoryTest, FullWriteDropsUnknownMembersAndStampsTheVersion) {
  write(mxPath_, kHostFile);
  auto config = open();

  config->SetLocale("de-DE");

  std::string expected = kDefaultMainFile;
  // An expected text without `from` makes std::string::replace throw, so a mistyped member name
  // cannot pass unnoticed.
  auto replace = [&expected](const std::string& from, const std::string& to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  replace(R"("Region": "")", R"("Region": "eu-de")");
  replace(R"("RegionID": "")", R"("RegionID": "zephra:yp:eu-de")");
  replace(R"("IAMToken": "")", R"("IAMToken": "Bearer old")");
  replace(R"("Locale": "")", R"("Locale": "de-DE")");
  replace(R"("HTTPTimeout": 0)", R"("HTTPTimeout": 30)");
  // The version comes from the running library, not from the 0.1.0 that the host file held.
  replace(R"("SDKVersion": "")", R"("SDKVersion": "0.2.0")");
  EXPECT_EQ(read(mxPath_), expected);

  // A token write after that starts from the record's own form.
  config->SetIAMToken("Bearer new");
  const std::string text = read(mxPath_);
  const std::vector<std::string> keys = topKeys(text);
  // The record has 24 top-level members. All of them are present after the token write, but sorted
  // now, because the raw document replaces the record's order.
  EXPECT_EQ(keys.size(), 24u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_NE(text.find(R"("IAMToken": "Bearer new")"), std::string::npos);
  EXPECT_NE(text.find(R"("SDKVersion": "0.2.0")"), std::string::npos);
  EXPECT_EQ(text.find("alpha"), std::string::npos);
}

TEST_F(RepositoryTest, WrongTypedMemberCostsOnlyThatMember) {
  const std::string original =
      R"({"Region":"eu-de","Account":{"GUID":"a1","Name":"Ann"},"Extra":1,"HTTPTimeout":"slow",)"
      R"("ResourceGroup":{"GUID":"g1","Name":"default","Default":"yes"},"Locale":"fr"})";
  write(mxPath_, original);
  // Must be in place before the load, which reports the file it kept aside on standard error.
  platform::CapturedStdio stdio;
  auto config = open();

  // The first getter triggers the load. Only `Default` has the wrong type inside the group, so its
  // GUID and name are still read.
  EXPECT_EQ(config->CurrentResourceGroup(),
            (models::ResourceGroup{"g1", "default", "", false, ""}));
  EXPECT_EQ(config->CurrentRegion().Name, "eu-de");
  // The rewrite keeps the file's members, unknown ones included, and puts
  // the record's form in place of each wrong-typed one.
  auto [rewritten, err] = platform::json::Parse(read(mxPath_));
  ASSERT_FALSE(err);
  // `HTTPTimeout` falls back to 0, and the group is replaced whole, which adds its `State` and
  // `QuotaID`. `Account` decodes on its own and stays as written, without gaining an `Owner`.
  EXPECT_EQ(rewritten, platform::json::Parse(
                           R"({"Region":"eu-de","Account":{"GUID":"a1","Name":"Ann"},"Extra":1,)"
                           R"("HTTPTimeout":0,"ResourceGroup":{"GUID":"g1","Name":"default",)"
                           R"("State":"","Default":false,"QuotaID":""},"Locale":"fr"})")
                           .first);
  // The original is kept aside.
  EXPECT_NE(stdio.err().find("; kept it as " + mxPath_.string() + ".corrupt-"), std::string::npos);

  // The refreshed token is written beside what was read, not alone.
  config->SetIAMToken("Bearer new");
  auto [file, err2] = platform::json::Parse(read(mxPath_));
  ASSERT_FALSE(err2);
  EXPECT_EQ(file["IAMToken"], "Bearer new");
  EXPECT_EQ(file["Extra"], 1);
  EXPECT_EQ(file["Locale"], "fr");
  EXPECT_EQ(file["Account"]["GUID"], "a1");
  EXPECT_TRUE(errors_.empty());
}

// Numbers the record does not read, or reads exactly, cost nothing: the
// load leaves the file alone and a token write gives every number back as
// it was written.
TEST_F(RepositoryTest, NumbersSurviveTheLoadAndATokenWrite) {
  // Already sorted and indented like a raw write, so the token is the only text that may differ
  // afterwards. 1e400 is beyond the range of a double, and the numbers in `big` do not fit a
  // signed 64-bit integer.
  const std::string file = R"({
  "Huge": 1e400,
  "IAMToken": "Bearer old",
  "Nested": {
    "big": [
      18446744073709551615,
      -123456789012345678901234567890
    ]
  },
  "Never": 9223372036854775807,
  "UpdateCheckInterval": 9223372036854775807
})";
  write(mxPath_, file);
  auto config = open();

  EXPECT_TRUE(config->IsLoggedIn());
  // 9223372036854775807 is the largest signed 64-bit value and so the longest interval that can be
  // read.
  EXPECT_EQ(config->UpdateCheckInterval(), std::chrono::nanoseconds::max());
  EXPECT_EQ(read(mxPath_), file);

  config->SetIAMToken("Bearer new");
  std::string want = file;
  want.replace(want.find("Bearer old"), 10, "Bearer new");
  EXPECT_EQ(read(mxPath_), want);
  EXPECT_TRUE(errors_.empty());
}

// A number its field refuses costs that field alone: the login and the
// other members read stay, and the file is written back with the field at
// its default, judged by the literal as written (1e2 is refused, although
// its value would read as 100), after the load and after a token write.
TEST_F(RepositoryTest, ANumberItsFieldRefusesCostsOnlyThatField) {
  struct Case {
    std::string member, key;
    platform::json::Document want;
  };
  for (const Case& c : std::vector<Case>{
           {R"("HTTPTimeout":1e400)", "HTTPTimeout", 0},
           {R"("HTTPTimeout":1.5)", "HTTPTimeout", 0},
           {R"("HTTPTimeout":1e2)", "HTTPTimeout", 0},
           {R"("HTTPTimeout":1.0)", "HTTPTimeout", 0},
           {R"("HTTPTimeout":2.50e1)", "HTTPTimeout", 0},
           {R"("HTTPTimeout":1E+2)", "HTTPTimeout", 0},
           {R"("UpdateCheckInterval":9223372036854775808)", "UpdateCheckInterval", 0},
           {R"("UpdateCheckInterval":6e10)", "UpdateCheckInterval", 0},
           {R"("Region":-1e400)", "Region", ""},
       }) {
    write(mxPath_, R"({"IAMToken":"Bearer t","Locale":"fr",)" + c.member + "}");
    auto config = open();
    EXPECT_TRUE(config->IsLoggedIn()) << c.member;
    EXPECT_EQ(config->Locale(), "fr") << c.member;
    EXPECT_EQ(config->HTTPTimeout(), 0) << c.member;
    EXPECT_EQ(config->UpdateCheckInterval(), std::chrono::nanoseconds(0)) << c.member;
    EXPECT_EQ(config->CurrentRegion().Name, "") << c.member;
    EXPECT_EQ(platform::json::Parse(read(mxPath_)).first[c.key], c.want) << c.member;
    config->SetIAMToken("Bearer new");
    auto file = platform::json::Parse(read(mxPath_)).first;
    EXPECT_EQ(file[c.key], c.want) << c.member;
    EXPECT_EQ(file["Locale"], "fr") << c.member;
  }
  EXPECT_TRUE(errors_.empty());
}

// A member spelled exactly like a field wins over a case variant of it, and
// a token write leaves no variant behind that could shadow the token.
TEST_F(RepositoryTest, ExactKeyWinsOverACaseVariant) {
  // Variants stand both before and after the exact `IAMToken`, so neither the first nor the last
  // match in the file may decide.
  write(mxPath_, R"({"IAMRefreshToken":"good","IAMRefreshTokeN":"STALE","IAMTokEn":"",)"
                 R"("IAMToken":"Bearer abc","iamtoken":"","Region":"eu-de"})");
  auto config = open();

  EXPECT_TRUE(config->IsLoggedIn());
  EXPECT_EQ(config->IAMToken(), "Bearer abc");
  EXPECT_EQ(config->IAMRefreshToken(), "good");

  config->SetIAMToken("Bearer new");
  config->SetIAMRefreshToken("fresh");
  // Each setter removed the variants of its own key only: `IAMTokEn` and `iamtoken` with the first
  // call, `IAMRefreshTokeN` with the second.
  EXPECT_EQ(read(mxPath_), R"({
  "IAMRefreshToken": "fresh",
  "IAMToken": "Bearer new",
  "Region": "eu-de"
})");
  EXPECT_EQ(open()->IAMRefreshToken(), "fresh");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RepositoryTest, TokenWriteOnAMissingFileLeavesOnlyTheToken) {
  auto config = open();
  // No getter runs first, since that would write the defaults. The token write starts from an
  // empty document, so the other members of the record do not appear.
  config->SetIAMToken("Bearer t");
  EXPECT_EQ(read(mxPath_), "{\n  \"IAMToken\": \"Bearer t\"\n}");
}

TEST_F(RepositoryTest, PermissionDeniedGoesToTheHandlerOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "denies access through POSIX permission bits, which Windows does not have";
#endif
  write(mxPath_, kHostFile);
  fs::permissions(mxPath_, fs::perms::none);
  // Execute permission for others lets the unprivileged child pass through both directories, so
  // the refusal comes from the file itself.
  fs::permissions(home_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(home_ / ".meridex", fs::perms::owner_all | fs::perms::others_exec);
  const std::string denied = "open " + mxPath_.string() + ": permission denied";

  // The body runs in a child process, so giving up root there does not affect the other tests.
  // Root would pass the permission bits, hence the switch to id 65534, the group first because the
  // user change takes away the right to change it. Exit code 3 means the switch failed, 1 that the
  // reported errors differ from the single one expected.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        auto config = open();
        config->APIEndpoint();
        config->CurrentRegion();  // the load is not retried
        ::_exit(errors_ == std::vector<std::string>{denied} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // The owner needs read permission back to verify that the refused load left the content alone.
  fs::permissions(mxPath_, fs::perms::owner_read);
  EXPECT_EQ(read(mxPath_), kHostFile);
}

TEST_F(RepositoryTest, SaveFailureGoesToTheHandlerAndTheChangeStays) {
  auto config = open();
  // Loads first, so that the directory put in the file's place below makes only the save fail.
  config->APIEndpoint();
  fs::remove(mxPath_);
  fs::create_directory(mxPath_);

  config->SetLocale("de");

  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "open " + mxPath_.string() + ": is a directory");
  // The setter changes the record in memory before saving, and a failed save does not take that
  // back.
  EXPECT_EQ(config->Locale(), "de");
}

TEST_F(RepositoryTest, CloudNameFromTheRegionIdentifier) {
  auto config = open();
  // A name needs exactly three parts separated by colons. `zephra` maps to a cloud by its second
  // part, `yp` or `ys1`, and to nothing for others; a different first part is returned as it
  // stands. The comparison is case-sensitive, so `ZEPHRA` counts as a foreign cloud.
  const std::pair<std::string, std::string> cases[] = {
      {"zephra:yp:eu-de", "meridex"},
      {"zephra:ys1:eu-de", "staging"},
      {"zephra:xx:eu-de", ""},
      {"acme:yp:eu-de", "acme"},
      {"zephra:yp", ""},
      {"", ""},
      {"ZEPHRA:yp:eu-de", "ZEPHRA"},
      {"zephra:yp:eu:de", ""},
  };
  for (const auto& [id, want] : cases) {
    config->SetRegion({id, "name", "public"});
    EXPECT_EQ(config->CloudName(), want) << id;
  }
  EXPECT_EQ(config->CloudType(), "public");
  // The last identifier has four parts and gives no cloud name, yet it is stored and returned
  // unchanged.
  EXPECT_EQ(config->CurrentRegion(), (models::Region{"zephra:yp:eu:de", "name", "public"}));
}

TEST_F(RepositoryTest, TargetQueries) {
  auto config = open();
  EXPECT_FALSE(config->HasAPIEndpoint());
  config->SetAPIEndpoint("https://api.example");
  EXPECT_TRUE(config->HasAPIEndpoint());

  // A name and an owner without a GUID do not make a targeted account, while the GUID alone does.
  config->SetAccount({"", "Ann", "ann"});
  EXPECT_FALSE(config->HasTargetedAccount());
  config->SetAccount({"a1", "", ""});
  EXPECT_TRUE(config->HasTargetedAccount());

  config->SetResourceGroup({"g1", "", "ACTIVE", true, "q"});
  // A resource group needs both parts: with the GUID `g1` but an empty name it is not targeted.
  EXPECT_FALSE(config->HasTargetedResourceGroup());
  config->SetResourceGroup({"g1", "default", "ACTIVE", true, "q"});
  EXPECT_TRUE(config->HasTargetedResourceGroup());

  // Quorvel counts only with a Divov Foundry target.
  config->SetQuorvelTargeted(true);
  EXPECT_FALSE(config->HasTargetedQuorvel());
  config->CFConfig()->SetAPIEndpoint("https://api.cf.example");
  // The endpoint alone does not make a Divov Foundry target; the API version completes it.
  config->CFConfig()->SetAPIVersion("3.1");
  EXPECT_TRUE(config->HasTargetedCF());
  EXPECT_TRUE(config->HasTargetedQuorvel());
}

TEST_F(RepositoryTest, PreferencesSurviveAReopen) {
  {
    // The scope ends this instance before the next one opens, so the values checked below must
    // come from the files.
    auto config = open();
    config->SetHTTPTimeout(45);
    config->SetUpdateCheckInterval(std::chrono::hours(24));
    config->SetUpdateRetryCheckInterval(std::chrono::minutes(5));
    config->SetUpdateNotificationInterval(std::chrono::nanoseconds(7));
    config->SetCheckCLIVersionDisabled(true);
    config->SetUsageStatsDisabled(true);
    config->SetCLIInfoEndpoint("https://info.example");
    config->SetConsoleEndpoint("https://console.example");
    config->SetIAMEndpoint("https://iam.example");
    // This raw write falls between full writes. The later ones write the whole record, so the
    // token has to be in the record as well to survive them.
    config->SetIAMRefreshToken("refresh");
    config->SetSSLDisabled(true);
    config->SetTrace("true");
    config->SetColorEnabled("false");
  }
  auto config = open();
  EXPECT_EQ(config->HTTPTimeout(), 45);
  EXPECT_EQ(config->UpdateCheckInterval(), std::chrono::hours(24));
  EXPECT_EQ(config->UpdateRetryCheckInterval(), std::chrono::minutes(5));
  EXPECT_EQ(config->UpdateNotificationInterval(), std::chrono::nanoseconds(7));
  EXPECT_TRUE(config->CheckCLIVersionDisabled());
  EXPECT_TRUE(config->UsageStatsDisabled());
  EXPECT_EQ(config->CLIInfoEndpoint(), "https://info.example");
  EXPECT_EQ(config->ConsoleEndpoint(), "https://console.example");
  EXPECT_EQ(config->IAMEndpoint(), "https://iam.example");
  EXPECT_EQ(config->IAMRefreshToken(), "refresh");
  EXPECT_TRUE(config->IsSSLDisabled());
  EXPECT_EQ(config->Trace(), "true");
  EXPECT_EQ(config->ColorEnabled(), "false");
  EXPECT_EQ(config->SDKVersion(), "0.2.0");
  // 24 hours × 3600 seconds × 1000000000 gives the stored count of nanoseconds.
  EXPECT_NE(read(mxPath_).find(R"("UpdateCheckInterval": 86400000000000)"), std::string::npos);
  // The preferences kept in both files reached the Divov Foundry one too.
  const std::string cf = read(cfPath_);
  EXPECT_NE(cf.find(R"("SSLDisabled": true)"), std::string::npos);
  EXPECT_NE(cf.find(R"("Trace": "true")"), std::string::npos);
  EXPECT_NE(cf.find(R"("ColorEnabled": "false")"), std::string::npos);
}

TEST_F(RepositoryTest, PluginRepoList) {
  auto config = open();
  EXPECT_TRUE(config->PluginRepos().empty());
  config->SetPluginRepo({"Key", "https://one.example"});
  // Differs from the first entry only by case and is appended all the same, which sets up the
  // lookup and removal of the first match.
  config->SetPluginRepo({"key", "https://two.example"});
  config->SetPluginRepo({"other", "https://three.example"});

  EXPECT_EQ(config->PluginRepos().size(), 3u);
  EXPECT_EQ(config->PluginRepo("KEY"),
            std::make_pair(models::PluginRepo{"Key", "https://one.example"}, true));
  // Unicode simple folding: the Kelvin sign matches k.
  EXPECT_TRUE(config->PluginRepo("\u212Aey").second);
  // The whole name has to match; a prefix is not enough.
  EXPECT_FALSE(config->PluginRepo("ke").second);

  // Removes only the first match, `Key`, and leaves `key` in the list.
  config->UnsetPluginRepo("KEY");
  EXPECT_EQ(config->PluginRepos(),
            (std::vector<models::PluginRepo>{{"key", "https://two.example"},
                                             {"other", "https://three.example"}}));

  // No match: the list stays, the file is rewritten all the same.
  fs::remove(mxPath_);
  config->UnsetPluginRepo("absent");
  EXPECT_EQ(config->PluginRepos().size(), 2u);
  EXPECT_TRUE(fs::exists(mxPath_));

  config->UnsetPluginRepo("key");
  config->UnsetPluginRepo("other");
  // An emptied list is written as [], whereas one that was never set is null.
  EXPECT_NE(read(mxPath_).find(R"("PluginRepos": [],)"), std::string::npos);
}

TEST_F(RepositoryTest, LoginAndEmailFallBackToTheDivovFoundryFile) {
  auto config = open();
  config->CFConfig()->SetUAAToken(tokenWithClaims(R"({"email":"cf@example.com"})"));
  EXPECT_TRUE(config->IsLoggedIn());
  EXPECT_EQ(config->UserEmail(), "cf@example.com");

  // Any IAM token counts as a login; its claims win when they decode.
  config->SetIAMToken("not a token");
  EXPECT_TRUE(config->IsLoggedIn());
  // The stored IAM token does not decode, so it yields no e-mail and the address from the Divov
  // Foundry token is used.
  EXPECT_EQ(config->UserEmail(), "cf@example.com");
  EXPECT_EQ(config->IAMID(), "");

  config->SetIAMToken(tokenWithClaims(
      R"({"iam_id":"iam-1","email":"iam@example.com","account":{"bss":"b","orlo":"o"}})"));
  EXPECT_EQ(config->UserEmail(), "iam@example.com");
  EXPECT_EQ(config->IAMID(), "iam-1");
  EXPECT_EQ(config->OrloAccountID(), "o");
}

TEST_F(RepositoryTest, UnsetAPIForgetsTheTargetInBothFiles) {
  auto config = open();
  config->SetAPIEndpoint("https://api.example");
  config->SetConsoleEndpoint("https://console.example");
  config->SetIAMEndpoint("https://iam.example");
  config->SetCLIInfoEndpoint("https://info.example");
  config->SetRegion({"zephra:yp:eu-de", "eu-de", "public"});
  config->SetQuorvelTargeted(true);
  config->SetAccount({"a1", "Ann", "ann"});
  config->SetResourceGroup({"g1", "default", "ACTIVE", true, "q"});
  config->SetIAMToken("Bearer t");
  config->CFConfig()->SetAPIEndpoint("https://api.cf.example");

  config->UnsetAPI();

  EXPECT_FALSE(config->HasAPIEndpoint());
  EXPECT_EQ(config->CurrentRegion(), models::Region{});
  EXPECT_EQ(config->ConsoleEndpoint(), "");
  EXPECT_EQ(config->IAMEndpoint(), "");
  // UnsetAPI leaves this endpoint alone, although it clears the API, console and IAM endpoints.
  EXPECT_EQ(config->CLIInfoEndpoint(), "https://info.example");
  EXPECT_EQ(config->IAMToken(), "Bearer t");
  EXPECT_TRUE(config->HasTargetedAccount());
  EXPECT_TRUE(config->HasTargetedResourceGroup());
  EXPECT_EQ(config->CFConfig()->APIEndpoint(), "");
  auto reopened = open();
  // Checked in the file's text because HasTargetedQuorvel would be false in any case without a
  // Divov Foundry target.
  EXPECT_NE(read(mxPath_).find(R"("QuorvelTargeted": false)"), std::string::npos);
  EXPECT_EQ(reopened->IAMToken(), "Bearer t");
}

TEST_F(RepositoryTest, ClearSessionLogsOutOfBothFiles) {
  auto config = open();
  config->SetRegion({"zephra:yp:eu-de", "eu-de", "public"});
  config->SetAccount({"a1", "Ann", "ann"});
  config->SetResourceGroup({"g1", "default", "ACTIVE", true, "q"});
  config->SetIAMToken("Bearer t");
  config->SetIAMRefreshToken("r");
  config->CFConfig()->SetUAAToken("bearer u");

  config->ClearSession();

  // Either token alone would count as a login, so this holds only when both are gone.
  EXPECT_FALSE(config->IsLoggedIn());
  EXPECT_EQ(config->IAMRefreshToken(), "");
  EXPECT_EQ(config->CurrentAccount(), models::Account{});
  EXPECT_EQ(config->CurrentResourceGroup(), models::ResourceGroup{});
  EXPECT_EQ(config->CurrentRegion().Name, "eu-de");
  // A new instance reads the file again, which shows that the logout was saved and not just held
  // in memory.
  EXPECT_EQ(open()->CFConfig()->UAAToken(), "");
}

// A DiskPersistor that counts saves.
class savesCounted : public configuration::DiskPersistor {
 public:
  using DiskPersistor::DiskPersistor;
  platform::error Save(configuration::DataInterface& data) override {
    // Counted before the call, so a save that fails counts too.
    ++saves;
    return DiskPersistor::Save(data);
  }
  int saves = 0;
};

// A refresh made with the refresh token "r1" stores its tokens only when the
// file still holds "r1", read again at the moment of storing; what other
// processes changed meanwhile stays.
TEST_F(RepositoryTest, RefreshedTokensAreStoredOnceAndNeverOverAnotherChange) {
  // One row per thing another process may do between the load and the store, with the expected
  // result, the file's content and the login state afterwards.
  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // another process's doing
    TokenStore want;
    std::string wantAccess, wantRefresh, wantRegion;
    bool loggedIn;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, TokenStore::kStored, "Bearer new", "r2", "eu-de", true},
      {"target changed",
       [&] {
         open()->SetRegion({"zephra:yp:us-south", "us-south", "public"});
       },
       TokenStore::kStored, "Bearer new", "r2", "us-south", true},
      {"logged out", [&] { open()->ClearSession(); }, TokenStore::kLoggedOut, "", "", "eu-de",
       false},
      {"refreshed elsewhere",
       [&] {
         // Both tokens are replaced, so the file holds `r9` instead of `r1` and the refresh made
         // with `r1` must not overwrite them.
         auto other = open();
         other->SetIAMToken("Bearer other");
         other->SetIAMRefreshToken("r9");
       },
       TokenStore::kSuperseded, "Bearer other", "r9", "eu-de", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so no case starts from what the one before it left behind.
    write(mxPath_, R"({"IAMToken":"Bearer old","IAMRefreshToken":"r1","Region":"eu-de",)"
                   R"("SDKVersion":"0.1.0","Zeta":{"b":1}})");
    // Only the instance under test saves through this counter; the other process's writes go
    // through persistors of their own.
    auto mx = std::make_shared<savesCounted>(mxPath_.string());
    auto config = NewCoreConfigFromPersistor(
        std::make_shared<configuration::DiskPersistor>(cfPath_.string()), mx,
        [this](platform::error err) { errors_.push_back(err.Error()); });
    // From here on the instance holds `r1` in memory, whatever happens to the file, so a
    // comparison with memory alone would accept every case.
    ASSERT_EQ(config->IAMRefreshToken(), "r1");  // loaded before the refresh

    c.meanwhile();
    EXPECT_EQ(config->StoreRefreshedIAMTokens("r1", "Bearer new", "r2"), c.want);

    // A refused store must not write at all, not even the same content again.
    EXPECT_EQ(mx->saves, c.want == TokenStore::kStored ? 1 : 0);
    auto [file, err] = platform::json::Parse(read(mxPath_));
    ASSERT_FALSE(err);
    // The fallback "?" tells a member that is absent from one that is present but empty, as after
    // the logout.
    EXPECT_EQ(file.value("IAMToken", "?"), c.wantAccess);
    EXPECT_EQ(file.value("IAMRefreshToken", "?"), c.wantRefresh);
    EXPECT_EQ(file.value("Region", "?"), c.wantRegion);
    // The run goes on with what the file holds now.
    EXPECT_EQ(config->IsLoggedIn(), c.loggedIn);
    EXPECT_EQ(config->CurrentRegion().Name, c.wantRegion);
    // Limited to this case because the other process's SetRegion is a full write, which drops
    // `Zeta` and stamps a new version.
    if (c.want == TokenStore::kStored && std::string(c.name) == "nothing changed") {
      // A raw write: unknown members and the SDK version stay.
      EXPECT_EQ(file["Zeta"]["b"], 1);
      EXPECT_EQ(file["SDKVersion"], "0.1.0");
    }
  }
  EXPECT_TRUE(errors_.empty());

  // A file removed meanwhile is a logout, and is not written again.
  write(mxPath_, R"({"IAMToken":"Bearer old","IAMRefreshToken":"r1"})");
  auto config = open();
  ASSERT_TRUE(config->IsLoggedIn());
  // The instance still has `r1` in memory, but with no file there is no stored token to match, so
  // the result is a logout.
  fs::remove(mxPath_);
  EXPECT_EQ(config->StoreRefreshedIAMTokens("r1", "Bearer new", "r2"), TokenStore::kLoggedOut);
  EXPECT_FALSE(fs::exists(mxPath_));
  EXPECT_FALSE(config->IsLoggedIn());
}

TEST_F(RepositoryTest, DivovFoundryTokensFollowTheSameRule) {
  write(cfPath_, R"({"ConfigVersion":3,"AccessToken":"bearer old","RefreshToken":"u1","X":2})");
  auto config = open();
  auto cf = config->CFConfig();
  // Loads the file before the refresh, as in the test of the main file.
  ASSERT_EQ(cf->UAARefreshToken(), "u1");

  EXPECT_EQ(cf->StoreRefreshedUAATokens("u1", "bearer new", "u2"), TokenStore::kStored);
  auto [file, err] = platform::json::Parse(read(cfPath_));
  ASSERT_FALSE(err);
  EXPECT_EQ(file["AccessToken"], "bearer new");
  EXPECT_EQ(file["RefreshToken"], "u2");
  // `X` is not part of the record, so its survival shows that this store is a raw write too.
  EXPECT_EQ(file["X"], 2);

  // Another instance logs out, while `cf` still has `u2` in memory.
  open()->CFConfig()->ClearSession();
  EXPECT_EQ(cf->StoreRefreshedUAATokens("u2", "bearer newer", "u3"), TokenStore::kLoggedOut);
  // The refused store must leave the token empty in the file, or the logout would be undone.
  EXPECT_EQ(platform::json::Parse(read(cfPath_)).first["AccessToken"], "");
  EXPECT_FALSE(cf->IsLoggedIn());
}

// Counts loads and can fail them.
class countingPersistor : public configuration::Persistor {
 public:
  bool Exists() override { return true; }
  platform::error Load(configuration::DataInterface&) override {
    ++loads;
    // Every load fails, so a repeated load shows up both in the counter and as an extra error.
    return platform::error::New("load failed");
  }
  platform::error Save(configuration::DataInterface&) override { return nullptr; }
  // Runs the body without taking a lock, so nothing in this double keeps the threads apart; the
  // single load has to come from the configuration itself.
  platform::error Locked(const std::function<platform::error()>& body) override { return body(); }
  platform::error Reread(configuration::DataInterface&) override { return nullptr; }

  std::atomic<int> loads{0};
};

TEST(RepositoryLoadTest, TheFirstLoadRunsOnceAcrossThreads) {
  auto cf = std::make_shared<countingPersistor>();
  auto mx = std::make_shared<countingPersistor>();
  std::atomic<int> errors{0};
  // The handler may run on any of the threads, which is why the counter is atomic.
  auto config = NewCoreConfigFromPersistor(cf, mx, [&](platform::error) { ++errors; });

  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&config, i] {
      // Odd threads write and even ones read, so setters and getters compete for the first load.
      // Both kinds reach the Divov Foundry side as well, since a failed main load leaves no token.
      if (i % 2) {
        config->SetLocale("de");
      } else {
        config->IsLoggedIn();
      }
    });
  }
  // All threads must have finished before the counters are compared.
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(mx->loads, 1);
  EXPECT_EQ(cf->loads, 1);
  // One failed load from each of the two files, not one for each of the eight threads.
  EXPECT_EQ(errors, 2);
}

// Whether a failed read lost nothing but wrong-typed members, which decides
// if the file may be written back when no copy of it can be kept.
TEST(PartlyReadTest, OnlyWrongTypedMembersOfAFileWrittenBackWhole) {
  struct Case {
    const char* text;
    bool mx;  // of the main file, else of the Divov Foundry file
    bool partlyRead;
  };
  const Case cases[] = {
      {R"({"HTTPTimeout": "slow", "Region": "us-south"})", true, true},
      {R"({"HTTPTimeout": 30,)", true, false},
      {R"(["not", "an", "object"])", true, false},
      {R"({"ConfigVersion": 3, "SSLDisabled": "yes", "Other": 1})", false, true},
      // Another version is rewritten in the record's form: its other
      // members would go too.
      {R"({"ConfigVersion": 2, "SSLDisabled": "yes", "Other": 1})", false, false},
      {R"({"ConfigVersion": 3,)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MXConfigData mx;
    CFConfigData cf;
    configuration::DataInterface& data = c.mx ? static_cast<configuration::DataInterface&>(mx) : cf;
    EXPECT_TRUE(data.Unmarshal(c.text));
    EXPECT_EQ(data.PartlyRead(), c.partlyRead);
  }
}

}  // namespace
}  // namespace core_config
