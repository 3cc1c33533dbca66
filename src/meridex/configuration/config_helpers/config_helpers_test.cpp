#include "meridex/configuration/config_helpers/config_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/os.h"

namespace config_helpers {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory and a clean slate of the variables
// that decide the paths, restoring them afterwards.
class ConfigHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"HOME", "VIDUDIZIZIR_HOME", "MERIDEX_HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE"}) {
      std::string value;
      saved_[name] = platform::LookupEnv(name, &value) ? std::optional(value) : std::nullopt;
      platform::Unsetenv(name);
    }
    std::string tmpl = (fs::temp_directory_path() / "config_helpers_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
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

  // The home directory as each system's rule finds it (HOME; USERPROFILE
  // when HOMEDRIVE and HOMEPATH are unset).
  static void setHome(const fs::path& dir) {
    platform::Setenv("HOME", dir.string());
    platform::Setenv("USERPROFILE", dir.string());
  }

  fs::path dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ConfigHelpersTest, FormerNameOfHomeOverrideUsedWhenCurrentIsEmpty) {
  setHome(dir_ / "home");
  platform::Setenv("VIDUDIZIZIR_HOME", "");
  platform::Setenv("MERIDEX_HOME", dir_.string());
  EXPECT_EQ(ConfigDir(), (dir_ / ".meridex").string());
  EXPECT_EQ(ConfigFilePath(), (dir_ / ".meridex" / "config.json").string());

  fs::create_directory(dir_ / ".vidudizizir");
  EXPECT_EQ(ConfigDir(), (dir_ / ".vidudizizir").string());
}

TEST_F(ConfigHelpersTest, CurrentNameOfHomeOverrideWinsOverFormer) {
  platform::Setenv("VIDUDIZIZIR_HOME", (dir_ / "current").string());
  platform::Setenv("MERIDEX_HOME", (dir_ / "former").string());
  EXPECT_EQ(ConfigDir(), (dir_ / "current" / ".meridex").string());
}

TEST_F(ConfigHelpersTest, NewDirectoryWinsEvenBesideTheOldOne) {
  setHome(dir_);
  fs::create_directory(dir_ / ".meridex");
  EXPECT_EQ(ConfigDir(), (dir_ / ".meridex").string());
  fs::create_directory(dir_ / ".vidudizizir");
  EXPECT_EQ(ConfigDir(), (dir_ / ".vidudizizir").string());
}

TEST_F(ConfigHelpersTest, AllPathsFollowTheConfigurationDirectory) {
  setHome(dir_);
  const fs::path config = dir_ / ".meridex";
  EXPECT_EQ(UserHomeDir(), dir_.string());
  EXPECT_EQ(PluginRepoDir(), (config / "plugins").string());
  EXPECT_EQ(PluginDir("vornix"), (config / "plugins" / "vornix").string());
  EXPECT_EQ(CFHome(), config.string());
  EXPECT_EQ(CFConfigDir(), (config / ".cf").string());
  EXPECT_EQ(CFConfigFilePath(), (config / ".cf" / "config.json").string());
}

TEST_F(ConfigHelpersTest, WithoutHomeVariableTheUserDatabaseAnswers) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no user database behind the home variables";
#endif
  // HOME is unset by the fixture; the user database always knows root or
  // whoever runs the tests.
  EXPECT_FALSE(UserHomeDir().empty());
}

TEST_F(ConfigHelpersTest, EmptyBaseGivesRelativeDirectory) {
  // The base directory is empty only when no home can be found at all;
  // the override set to the current directory shows the same relative rule.
  platform::Setenv("VIDUDIZIZIR_HOME", ".");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(ConfigDir(), ".meridex");
  fs::create_directory(".vidudizizir");
  EXPECT_EQ(ConfigDir(), ".vidudizizir");
  fs::current_path(cwd);
}

}  // namespace
}  // namespace config_helpers
