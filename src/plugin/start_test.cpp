/*
 * Drives StartWithArgs with a mock plug-in down its two paths. The metadata request is checked
 * byte for byte on captured standard output, and ordinary runs are checked by what reaches Run.
 * Ordinary runs read the host's configuration and replace the global translator, so their fixture
 * supplies a fresh home directory and restores the translator afterwards.
 */
#include "plugin/start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "i18n/i18n.h"
#include "platform/os.h"
#include "platform/stdio.h"

namespace plugin {
namespace {

using ::testing::_;
using ::testing::Return;

class MockPlugin : public Plugin {
 public:
  MOCK_METHOD(PluginMetadata, GetMetadata, (), (override));
  MOCK_METHOD(void, Run,
              (std::shared_ptr<PluginContext> context, const std::vector<std::string>& args),
              (override));
};

// Each odd value has a use in the expected document: Aliases stays unset to give null, Namespaces
// is empty to give [], and the description and usage hold characters that JSON output escapes.
PluginMetadata SampleMetadata() {
  PluginMetadata m;
  m.Name = "sample";
  m.Version = {1, 2, 3};
  m.SDKVersion = {9, 9, 9};  // start-up stamps its own
  Command c;
  c.Name = "s";
  c.Description = "a <b> & c";
  c.Usage = "line 1\nline 2";
  c.Flags = std::vector<Flag>{{"f", "flag", true, false}};
  m.Namespaces = std::vector<Namespace>{};
  m.Commands = std::vector<Command>{c};
  return m;
}

TEST(StartWithArgsTest, MetadataRequestWritesOnlyTheDocument) {
  MockPlugin plugin;
  EXPECT_CALL(plugin, GetMetadata()).WillOnce(Return(SampleMetadata()));
  EXPECT_CALL(plugin, Run(_, _)).Times(0);
  // Must exist before the call, or the document would go to the real standard output.
  platform::CapturedStdio stdio;
  StartWithArgs(plugin, {"SendMetadata"});
  EXPECT_EQ(stdio.out(),
            R"({"Name":"sample","Aliases":null,"Version":{"Major":1,"Minor":2,"Build":3},)"
            R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":[],)"
            R"("Commands":[{"Namespace":"","Name":"s","Alias":"","Aliases":null,)"
            R"("Description":"a \u003cb\u003e \u0026 c","Usage":"line 1\nline 2",)"
            R"("Flags":[{"Name":"f","Description":"flag","HasValue":true,"Hidden":false}],)"
            R"("Hidden":false}],"SDKVersion":{"Major":0,"Minor":2,"Build":0}})");
  EXPECT_EQ(stdio.err(), "");
}

// Ordinary runs build the context over a home of their own.
class OrdinaryRunTest : public ::testing::Test {
 protected:
  // The process id and test name keep tests that run side by side out of each other's directory.
  // The first remove_all clears what an earlier process with the same id may have left.
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("start_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / ".vidudizizir");
    platform::Setenv("VIDUDIZIZIR_HOME", home_.string());
    // StartWithArgs assigns this global, so without the saved copy one test's locale would carry
    // over into the next.
    saved_t_ = i18n::T;
  }
  void TearDown() override {
    i18n::T = saved_t_;
    platform::Unsetenv("VIDUDIZIZIR_HOME");
    std::filesystem::remove_all(home_);
  }

  std::filesystem::path home_;
  i18n::TranslateFunc saved_t_;
};

TEST_F(OrdinaryRunTest, ArgumentsReachRunUnchanged) {
  // Near misses of the metadata request: a second argument, another case, a leading blank and no
  // argument at all. Each must count as an ordinary run.
  std::vector<std::vector<std::string>> cases = {
      {"SendMetadata", "vx"}, {"sendmetadata"}, {" SendMetadata"}, {}, {"vx", "list", "-i", "x"}};
  for (const auto& args : cases) {
    MockPlugin plugin;
    EXPECT_CALL(plugin, GetMetadata()).WillOnce(Return(SampleMetadata()));
    std::shared_ptr<PluginContext> seen;
    // The copied shared_ptr keeps the context alive after StartWithArgs returns, so it can be
    // examined below.
    EXPECT_CALL(plugin, Run(_, args)).WillOnce([&](auto context, auto&) { seen = context; });
    platform::CapturedStdio stdio;
    StartWithArgs(plugin, args);
    ASSERT_NE(seen, nullptr);
    // The last path element is the name from the metadata, which is why GetMetadata is also called
    // on ordinary runs.
    EXPECT_EQ(seen->PluginDirectory(), (home_ / ".vidudizizir" / "plugins" / "sample").string());
    EXPECT_EQ(stdio.out(), "");
  }
}

TEST_F(OrdinaryRunTest, TranslationFollowsTheHostLocale) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // StartWithArgs reads it.
  std::ofstream(home_ / ".vidudizizir" / "config.json") << R"({"Locale": "fr_FR"})";
  MockPlugin plugin;
  EXPECT_CALL(plugin, GetMetadata()).WillOnce(Return(SampleMetadata()));
  EXPECT_CALL(plugin, Run(_, _));
  StartWithArgs(plugin, {"vx"});
  EXPECT_EQ(i18n::T.locale(), "fr-fr");
}

}  // namespace
}  // namespace plugin
