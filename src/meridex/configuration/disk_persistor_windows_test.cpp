/*
 * Checks on Windows that DiskPersistor takes UTF-8 paths outside ASCII through create, save and
 * load, and that a directory at the file's path gives an error. Both tests use fixed names under
 * the temporary directory, so they clear them before and after.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "meridex/configuration/disk_persistor.h"

namespace configuration {
namespace {

namespace fs = std::filesystem;

struct Doc : DataInterface {
  platform::Result<std::string> Marshal() override { return {text, nullptr}; }
  platform::error Unmarshal(std::string_view data) override {
    text = std::string(data);
    return nullptr;
  }
  std::string text = "defaults";
};

std::string slurp(const fs::path& path) {
  // Binary mode keeps Windows from translating line ends, so the comparison sees the stored bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(DiskPersistorWindowsTest, NonAsciiPathsAreCreatedReadAndReplaced) {
  fs::path dir = fs::temp_directory_path() / fs::u8path(u8"vornix-persistor-\u00e9\u65e5");
  fs::remove_all(dir);
  fs::path file = dir / fs::u8path(u8"K\u00e4se") / "config.json";
  // In C++20 u8string returns char8_t, hence the cast; string() could instead convert to the
  // active code page and lose characters.
  const std::string utf8 = reinterpret_cast<const char*>(file.u8string().c_str());

  Doc doc;
  ASSERT_FALSE(DiskPersistor(utf8).Load(doc));
  EXPECT_EQ(slurp(file), "defaults");

  doc.text = "second";
  ASSERT_FALSE(DiskPersistor(utf8).Save(doc));
  Doc again;
  again.text = "";
  ASSERT_FALSE(DiskPersistor(utf8).Load(again));
  // Load also succeeds when it falls back to saving, so only the text proves that the file was
  // read.
  EXPECT_EQ(again.text, "second");
  // Only the file itself (and the hidden file its writers lock): no
  // temporary file is left beside it.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename() != ".config.json.lock") ++entries;
  }
  EXPECT_EQ(entries, 1);
  fs::remove_all(dir);
}

TEST(DiskPersistorWindowsTest, ADirectoryInTheWayIsReported) {
  fs::path dir = fs::temp_directory_path() / "vornix-persistor-dir";
  fs::remove_all(dir);
  fs::create_directories(dir / "config.json");
  Doc doc;
  platform::error err = DiskPersistor((dir / "config.json").string()).Save(doc);
  ASSERT_TRUE(err);
  // Only the operation is compared, not the wording of the reason.
  EXPECT_NE(err.Error().find("open "), std::string::npos) << err.Error();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace configuration
