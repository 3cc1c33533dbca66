/*
 * Runs DiskPersistor against the Windows file system, where path encoding, path length and
 * exclusive opens can each make a file unreachable. The tests pass a Doc through Load and Save and
 * read the result back, either directly or through a second Doc. Their directories have fixed
 * names under the temporary directory, so a test clears its own before it starts as well as at the
 * end.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/file_helpers/windows_error.h"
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
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(DiskPersistorWindowsTest, NonAsciiPathsAreCreatedReadAndReplaced) {
  fs::path dir = fs::temp_directory_path() / fs::u8path(u8"vornix-persistor-\u00e9\u65e5");
  fs::remove_all(dir);
  fs::path file = dir / fs::u8path(u8"K\u00e4se") / "config.json";
  // The persistor gets UTF-8 bytes. file.string() would convert to the active code page instead,
  // which may have no form for these characters. The cast is needed because u8string() yields
  // char8_t in C++20.
  const std::string utf8 = reinterpret_cast<const char*>(file.u8string().c_str());

  Doc doc;
  ASSERT_FALSE(DiskPersistor(utf8).Load(doc));
  EXPECT_EQ(slurp(file), "defaults");

  doc.text = "second";
  ASSERT_FALSE(DiskPersistor(utf8).Save(doc));
  Doc again;
  again.text = "";
  ASSERT_FALSE(DiskPersistor(utf8).Load(again));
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
  EXPECT_NE(err.Error().find("open "), std::string::npos) << err.Error();
  fs::remove_all(dir);
}

// Holds `path` open without sharing anything for `ms`, as a program that
// writes it would.
std::thread holdFor(const fs::path& path, int ms) {
  // A share mode of 0 makes other opens fail with a sharing violation until the handle is closed.
  // The open happens before the thread starts, so the file is already held when the function
  // returns. The caller must join the thread, since destroying a joinable one ends the program.
  HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return std::thread([file, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::CloseHandle(file);
  });
}

// A file another process holds is read once it is free, or, held too long,
// reported by name with its content kept: never taken for an unreadable
// file that the defaults may replace.
TEST(DiskPersistorWindowsTest, AHeldFileIsWaitedForAndNeverOverwritten) {
  fs::path dir = fs::temp_directory_path() / "vornix-persistor-held";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "config.json";
  // The temporary stream closes with this statement; were it still open, the exclusive open in
  // holdFor would fail.
  std::ofstream(file) << "login";

  std::thread brief = holdFor(file, 300);
  Doc doc;
  platform::error err = DiskPersistor(file.string()).Load(doc);
  brief.join();
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(doc.text, "login");

  // Outlasts the retry time by 700 ms, so Load gives up while the file is still held. The join
  // must come before slurp, which could not open the file until then.
  std::thread held = holdFor(file, static_cast<int>(file_helpers::kBusyRetryTime.count()) + 700);
  Doc other;
  err = DiskPersistor(file.string()).Load(other);
  held.join();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "open " + file.string() +
                             ": the process cannot access the file because it is being used by "
                             "another process");
  EXPECT_EQ(slurp(file), "login");
  fs::remove_all(dir);
}

// Removes the directory `dir` (a long form) and all it holds.
void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following "." or ".." would recurse without end or climb out of the tree. In a do-while,
      // continue still evaluates the condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(dir + L"\\" + name);
      } else {
        ::DeleteFileW((dir + L"\\" + name).c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(dir.c_str());
}

// Deeper than MAX_PATH: every directory, the file and its replacement.
TEST(DiskPersistorWindowsTest, PathsLongerThanMaxPath) {
  fs::path top = fs::temp_directory_path() / "vornix-persistor-long";
  removeTree(L"\\\\?\\" + top.wstring());
  fs::path dir = top;
  // Six names of 50 characters with their separators add 306 characters, past the MAX_PATH of 260,
  // while a single name stays within the usual limit of 255.
  for (int i = 0; i < 6; ++i) dir /= std::string(50, static_cast<char>('a' + i));
  const std::string file = (dir / ".meridex" / "config.json").string();
  ASSERT_GT(file.size(), 300u);
  Doc doc;
  ASSERT_FALSE(DiskPersistor(file).Load(doc));
  doc.text = "second";
  ASSERT_FALSE(DiskPersistor(file).Save(doc));
  Doc again;
  ASSERT_FALSE(DiskPersistor(file).Load(again));
  EXPECT_EQ(again.text, "second");
  EXPECT_TRUE(DiskPersistor(file).Exists());
  removeTree(L"\\\\?\\" + top.wstring());
}

}  // namespace
}  // namespace configuration
