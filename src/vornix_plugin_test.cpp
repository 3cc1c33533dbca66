/*
 * Drives the plug-in at three depths: Run against a mocked host context, RunProcess with small
 * bodies, and the start-up path over a temporary host directory. Each test captures standard
 * output and standard error and compares text and exit status. An Exit inside the code under test
 * is caught by RunUntilExit or RunProcess, so it comes back as a status and the test program goes
 * on.
 */
#include "vornix_plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cmd/root.h"
#include "platform/os.h"
#include "platform/stdio.h"
#include "plugin/mock_plugin_context.h"
#include "plugin/start.h"

namespace vornixplugin {
namespace {

using ::testing::EndsWith;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StartsWith;

TEST(VornixPluginTest, MetadataDocument) {
  VornixPlugin vornix;
  platform::CapturedStdio stdio;
  // The document is compared as one exact string, so a change to the usage listing, the version or
  // the field order in the JSON fails here. Version {0, 3, 3} appears as Major 0, Minor 3, Build
  // 3.
  plugin::StartWithArgs(vornix, {"SendMetadata"});
  EXPECT_EQ(
      stdio.out(),
      R"({"Name":"vornix","Aliases":null,"Version":{"Major":0,"Minor":3,"Build":3},)"
      R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,)"
      R"("Commands":[{"Namespace":"","Name":"vx","Alias":"","Aliases":null,)"
      R"("Description":"Plug-in for the Zephra Vornix service",)"
      R"("Usage":"vidudizizir vx command [arguments...] [command options]\n\nCOMMANDS:\n)"
      R"(  create      Create a new key or add an existing key.\n)"
      R"(  delete      Delete a key. The key and its associated data are permanently deleted. )"
      R"(This action cannot be undone.\n)"
      R"(  list        List the keys that are available in your service instance.\n)"
      R"(  get         Get a key. The key and its associated data will be displayed.\n)"
      R"(  locker      Create and use keys within a locker.\n)"
      R"(  rotate      Rotate a root key.\n)"
      R"(  unwrap      Unwrap a data encryption key.\n)"
      R"(  wrap        Wrap a data encryption key.\n\n)"
      R"(Use \"vidudizizir vx [command] --help\" for more information about a command.\n\n)"
      R"(OPTIONS:\n)"
      R"(  -h, --help                 Show help for vx\n)"
      R"(  -i, --instance-id string   Target a service instance for the Zephra Vornix plug-in. )"
      R"(You can use this flag instead of an environment variable.\n\n)"
      R"(ENVIRONMENT VARIABLES:\n)"
      R"(  VX_INSTANCE_ID=vx_instance_id      The Vornix instance ID to target for operations.",)"
      R"("Flags":null,"Hidden":false}],"SDKVersion":{"Major":0,"Minor":2,"Build":0}})");
  EXPECT_EQ(stdio.err(), "");
}

// Run against a context double; `logged_in` answers IsLoggedIn.
class RunTest : public ::testing::Test {
 protected:
  // The instance ID is a global that outlives a run. Without the reset, a value set by one test
  // would still be there in the next.
  void SetUp() override { cmd::vxInstanceID.clear(); }

  // Returns the status an Exit asked for, or 0 when the plug-in's Run simply returns. The mock is
  // nice so that calls a test does not expect print no warnings.
  int Run(std::vector<std::string> args, bool logged_in = true) {
    auto context = std::make_shared<NiceMock<plugin::MockPluginContext>>();
    ON_CALL(*context, IsLoggedIn()).WillByDefault(Return(logged_in));
    ON_CALL(*context, CLIName()).WillByDefault(Return("zephracloud"));
    return platform::RunUntilExit([&] { vornix_.Run(context, args); });
  }

  // Run stores the context and the command tree in this object, so a test can go on calling
  // methods on it after Run has come back.
  VornixPlugin vornix_;
};

TEST_F(RunTest, NotLoggedInStopsEveryCommandLine) {
  // The login check comes before the first word is looked at, so even "other", which does nothing
  // for a logged-in user, ends with status 1 here. Help is refused in the same way.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"vx"}, {"vx", "--help"}, {"vx", "list"}, {"other"}}) {
    // A fresh capture for each command line keeps the output of one round out of the next
    // comparison.
    platform::CapturedStdio stdio;
    EXPECT_EQ(Run(args, false), 1);
    EXPECT_EQ(stdio.out(),
              "Not logged in to the Zephra Divov CLI. Use 'zephracloud login' to log in.\n");
    EXPECT_EQ(stdio.err(), "");
  }
}

TEST_F(RunTest, CheckLoggedIn) {
  auto context = std::make_shared<NiceMock<plugin::MockPluginContext>>();
  ON_CALL(*context, IsLoggedIn()).WillByDefault(Return(true));
  // CheckLoggedIn reads the context that Run stores, so Run has to come first. The word "other"
  // makes it store the context and return without building a command tree.
  platform::RunUntilExit([&] { vornix_.Run(context, {"other"}); });
  auto [logged_in, err] = vornix_.CheckLoggedIn();
  EXPECT_TRUE(logged_in);
  EXPECT_FALSE(err);
}

TEST_F(RunTest, BareNamespaceAndHelpShowTheRootUsage) {
  platform::CapturedStdio bare;
  EXPECT_EQ(Run({"vx"}), 0);
  EXPECT_EQ(bare.out(), "");
  EXPECT_THAT(bare.err(), StartsWith("NAME:\n  vidudizizir vx - Plug-in for the Zephra Vornix "
                                     "service\n\nUSAGE:\n  vidudizizir vx command"));
  EXPECT_THAT(bare.err(), EndsWith("\n\n"));
  // The argument list is kept whole, including the leading "vx"; the framework skips that word
  // itself.
  EXPECT_EQ(platform::ProcessArgs(), std::vector<std::string>{"vx"});

  platform::CapturedStdio help;
  EXPECT_EQ(Run({"vx", "--help"}), 0);
  // The same usage text goes to standard error for the bare command and to standard output when
  // help was asked for.
  EXPECT_EQ(help.out(), bare.err());
  EXPECT_EQ(help.err(), "");
}

TEST_F(RunTest, OtherNamespacesDoNothing) {
  // The empty list checks that the first word is not read when there is none. "VX" shows that the
  // match is case-sensitive, and {"foo", "vx"} that a later "vx" does not count.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"foo"}, {}, {"VX"}, {"foo", "vx"}}) {
    platform::CapturedStdio stdio;
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(stdio.out() + stdio.err(), "");
  }
}

TEST_F(RunTest, UnknownCommandIsReportedAndRunsNothing) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Run({"vx", "foo"}), 1);
  EXPECT_THAT(stdio.err(), StartsWith("Error: unknown command \"foo\" for \"vx\"\n"));
  EXPECT_THAT(stdio.err(), EndsWith("Run 'vx --help' for usage.\n"));
  EXPECT_EQ(stdio.out(), "");
}

// Every error the framework reports ends the run with status 1.
TEST_F(RunTest, FrameworkErrorsEndWithStatusOne) {
  // Each line has at least two words, which the args[1] in the failure messages relies on. The
  // last one gives the flag without its value.
  for (std::vector<std::string> args : {std::vector<std::string>{"vx", "list", "--bogus"},
                                        {"vx", "lisst"},
                                        {"vx", "locker", "get"},
                                        {"vx", "--instance-id"}}) {
    platform::CapturedStdio stdio;
    EXPECT_EQ(Run(args), 1) << args[1];
    EXPECT_THAT(stdio.err(), StartsWith("Error: ")) << args[1];
  }
}

TEST_F(RunTest, InstanceFlagReachesTheCommandState) {
  platform::CapturedStdio stdio;
  EXPECT_EQ(Run({"vx", "--instance-id", "abc"}), 0);
  // SetUp cleared the global, so "abc" can only have come from this run's flag.
  EXPECT_EQ(cmd::vxInstanceID, "abc");
}

TEST(RunProcessTest, AnEscapedExceptionEndsWithTheFailureBlock) {
  struct Case {
    std::function<void()> body;
    int status;
    std::string out;
  };
  // A normal return gives 0 and Exit(3) gives 3, both without a failure block. The allocation
  // failure keeps the text already written and adds the block after it. In "broken \x1b[2J" the
  // escape byte comes out as the four visible characters \x1b, so an error text cannot steer the
  // terminal. The thrown 42 is no std::exception and has no text of its own, hence "unknown
  // error".
  for (const Case& c : std::vector<Case>{
           {[] { platform::Stdout() << "partial\n"; }, 0, "partial\n"},
           {[] { platform::Exit(3); }, 3, ""},
           {[] {
              platform::Stdout() << "Retrieving keys...\n\n";
              throw std::bad_alloc();
            },
            1, "Retrieving keys...\n\nFAILED\n\nout of memory\n\n"},
           {[] { throw std::runtime_error("broken \x1b[2J"); }, 1, "FAILED\n\nbroken \\x1b[2J\n\n"},
           {[] { throw 42; }, 1, "FAILED\n\nunknown error\n\n"},
       }) {
    platform::CapturedStdio stdio;
    EXPECT_EQ(RunProcess(c.body), c.status);
    EXPECT_EQ(stdio.out(), c.out);
  }
}

// Output that could not be written fails the run, whatever the command
// thought of it; a run that failed already keeps its status.
TEST(RunProcessTest, OutputThatCannotBeWrittenFailsTheRun) {
  {
    // The stream is already bad before RunProcess does its last flush, so errno from that flush is
    // not taken as the cause and the message names none. The body's status 0 becomes 1.
    platform::CapturedStdio stdio;
    EXPECT_EQ(RunProcess([] {
                platform::Stdout() << "SUCCESS\n";
                platform::Stdout().setstate(std::ios::badbit);
              }),
              1);
    EXPECT_EQ(stdio.err(), "write /dev/stdout: the output was not written whole\n");
  }
  {
    // Status 3 is already a failure, so it is returned unchanged and no write error is added.
    platform::CapturedStdio stdio;
    EXPECT_EQ(RunProcess([] {
                platform::Stdout().setstate(std::ios::badbit);
                platform::Exit(3);
              }),
              3);
    EXPECT_EQ(stdio.err(), "");
  }
}

// The whole start-up path over a host configuration directory of its own.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmd::vxInstanceID.clear();
    // Process ID and test name together keep test programs running at the same time out of each
    // other's directories. The removal below clears what an earlier run with the same ID may have
    // left.
    home_ = std::filesystem::temp_directory_path() /
            ("vornix_start_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / ".vidudizizir");
    platform::Setenv("VIDUDIZIZIR_HOME", home_.string());
    platform::Setenv("VIDUDIZIZIR_CLI", "zephracloud");
  }
  // The environment belongs to the whole test process, so the variables are removed before another
  // test can see them.
  void TearDown() override {
    platform::Unsetenv("VIDUDIZIZIR_HOME");
    platform::Unsetenv("VIDUDIZIZIR_CLI");
    std::filesystem::remove_all(home_);
  }

  // The plug-in is made afresh for each start and, unlike in RunTest, gets its context from the
  // start-up code, not from a mock.
  int Start(const std::vector<std::string>& args) {
    VornixPlugin vornix;
    return platform::RunUntilExit([&] { plugin::StartWithArgs(vornix, args); });
  }

  std::filesystem::path home_;
};

TEST_F(StartUpTest, LoggedInHostReachesTheCommandTree) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Start reads it.
  std::ofstream(home_ / ".vidudizizir" / "config.json") << R"({"IAMToken": "Bearer t"})";
  platform::CapturedStdio stdio;
  EXPECT_EQ(Start({"vx"}), 0);
  EXPECT_THAT(stdio.err(), StartsWith("NAME:\n  vidudizizir vx - "));
  EXPECT_EQ(stdio.out(), "");
}

TEST_F(StartUpTest, WithoutLoginOnlyTheLoginMessage) {
  platform::CapturedStdio stdio;
  // No config.json was written, so the host counts as logged out, and asking for help does not get
  // round that.
  EXPECT_EQ(Start({"vx", "--help"}), 1);
  EXPECT_EQ(stdio.out(),
            "Not logged in to the Zephra Divov CLI. Use 'zephracloud login' to log in.\n");
  EXPECT_EQ(stdio.err(), "");
}

}  // namespace
}  // namespace vornixplugin
