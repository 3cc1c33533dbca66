/*
 * Builds small directory trees of real files and links in a temporary directory and compares the
 * candidate list, order included. The cases cover which names and places qualify, how links to the
 * same file are treated, and what missing directories give. Each test gets a fresh tree, so none
 * sees the files of another.
 */
#include "vidudizizir/plugin_finder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vidudizizir {
namespace {

namespace fs = std::filesystem;

class PluginFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "plugin_finder_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the parent directories as needed, so a test can name a nested path in one call.
  fs::path File(const fs::path& relative, bool executable) {
    fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    // Execute permission is the sole difference between the two kinds of file; their content is
    // the same and is not run.
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return path;
  }

  fs::path dir_;
};

TEST_F(PluginFinderTest, PluginDirectoryFirstThenPlainWordsBesideTheHost) {
  File("plugins/beta/beta", true);
  File("plugins/beta/config.json", false);
  File("plugins/alpha", true);
  File("plugins/empty/config.json", false);  // a plug-in's settings only
  File("plugins/other/alpha", true);         // not named like its directory
  File("plugins/readme", false);
  fs::path host = File("bin/vidudizizir", true);
  File("bin/vornix", true);
  File("bin/vornix-emulator", true);
  File("bin/platform_test", true);
  File("bin/resources_embed", true);
  File("bin/notes", false);
  File("bin/zeta2", true);
  // A directory with a plain name beside the host must not be taken for a program.
  fs::create_directories(dir_ / "bin/sub");

  // "alpha" comes before "beta" by name, although one is a file and the other a subdirectory. Both
  // come before the finds in "bin".
  std::vector<std::string> want = {(dir_ / "plugins/alpha").string(),
                                   (dir_ / "plugins/beta/beta").string(),
                                   (dir_ / "bin/vornix").string(), (dir_ / "bin/zeta2").string()};
  EXPECT_EQ(PluginCandidates((dir_ / "plugins").string(), host.string()), want);
}

TEST_F(PluginFinderTest, EachExecutableOnceAndNeverTheHost) {
  fs::path host = File("bin/vidudizizir", true);
  fs::path plugin = File("bin/vornix", true);
  fs::create_directories(dir_ / "plugins/vornix");
  // The link is met first, so its path is listed and "bin/vornix", the same real file, is dropped
  // later.
  fs::create_symlink(plugin, dir_ / "plugins/vornix/vornix");
  // Resolves to the host, which is excluded even under another name.
  fs::create_symlink(host, dir_ / "plugins/host");

  std::vector<std::string> want = {(dir_ / "plugins/vornix/vornix").string()};
  EXPECT_EQ(PluginCandidates((dir_ / "plugins").string(), host.string()), want);
}

TEST_F(PluginFinderTest, MissingDirectoriesGiveNothing) {
  // Neither path exists, so both scans are empty.
  EXPECT_TRUE(PluginCandidates((dir_ / "none").string(), (dir_ / "no/host").string()).empty());
  fs::path host = File("bin/vidudizizir", true);
  // An empty plug-in directory name skips the first scan, and the second finds just the host.
  EXPECT_TRUE(PluginCandidates("", host.string()).empty());
}

}  // namespace
}  // namespace vidudizizir
