// clang-format off: the other system headers need <windows.h> first.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/windows_error.h"
#include "common/file_helpers/windows_path.h"

namespace file_helpers {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("vx-replace-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

int entries(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

// Wine runs these tests too; where it keeps no access lists of its own the
// read-back shows what it maps them to.
bool underWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Holds `path` open with `share` from now until `ms` have passed.
std::thread holdFor(const fs::path& path, DWORD share, int ms) {
  HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return std::thread([file, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::CloseHandle(file);
  });
}

TEST(WindowsErrorTest, SameCauseSameWordsAsPosix) {
  struct Case {
    DWORD code;
    std::string text;
    bool permission, absent;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, "open C:\\x: permission denied", true, false},
      {ERROR_FILE_NOT_FOUND, "open C:\\x: no such file or directory", false, true},
      {ERROR_PATH_NOT_FOUND, "open C:\\x: no such file or directory", false, true},
      {ERROR_DISK_FULL, "open C:\\x: no space left on device", false, false},
      {ERROR_SHARING_VIOLATION,
       "open C:\\x: the process cannot access the file because it is being used by another "
       "process",
       true, false},
  };
  for (const Case& c : cases) {
    platform::error err = WindowsPathError("open", "C:\\x", c.code);
    EXPECT_EQ(err.Error(), c.text);
    EXPECT_EQ(IsPermission(err), c.permission) << c.text;
    EXPECT_EQ(IsNotExist(err), c.absent) << c.text;
  }
}

TEST(WindowsPathTest, VolumesAndTheLongForm) {
  const std::pair<std::string, size_t> volumes[] = {
      {"C:\\x", 2},
      {"C:", 2},
      {"\\\\server\\share\\ann", 14},
      {"//server/share", 14},
      {"\\\\?\\C:\\x", 6},
      {"\\\\.\\pipe\\x", 8},
      {"\\\\?\\UNC\\srv\\sh\\x", 14},
      {"\\x", 0},
      {"x\\y", 0},
  };
  for (const auto& [path, want] : volumes) EXPECT_EQ(VolumeLength(path), want) << path;

  const std::string deep(300, 'a');
  EXPECT_EQ(WidePath("C:\\" + deep), L"\\\\?\\C:\\" + std::wstring(300, L'a'));
  EXPECT_EQ(WidePath("C:/" + deep), L"\\\\?\\C:\\" + std::wstring(300, L'a'));
  EXPECT_EQ(WidePath("\\\\srv\\sh\\" + deep), L"\\\\?\\UNC\\srv\\sh\\" + std::wstring(300, L'a'));
  // Short, relative or not literal: only widened.
  EXPECT_EQ(WidePath("C:\\short"), L"C:\\short");
  EXPECT_EQ(WidePath(deep), std::wstring(300, L'a'));
  EXPECT_EQ(WidePath("C:\\a\\..\\" + deep), L"C:\\a\\..\\" + std::wstring(300, L'a'));
}

TEST(ReplaceContentsWindowsTest, AFileHeldOpenForAMomentIsReplacedOnceFree) {
  TempDir dir;
  const fs::path file = dir.path / "config.json";
  std::ofstream(file) << "old";
  // Readers that do not share deletion (and under Wine any reader) keep a
  // rename from replacing the file while they have it open.
  for (DWORD share :
       {DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    std::thread holder = holdFor(file, share, 300);
    platform::error err = ReplaceContents(file.string(), "new");
    holder.join();
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(entries(dir.path), 1);
    std::ofstream(file) << "old";
  }
}

// Left-overs of a killed run are removed; a recent temporary file (another
// run's, in progress) stays.
TEST(ReplaceContentsWindowsTest, StaleTemporaryFilesAreRemoved) {
  TempDir dir;
  const fs::path file = dir.path / "config.json";
  std::ofstream(file) << "old";
  std::ofstream(dir.path / ".config.json.tmp-Stale1") << "x";
  std::ofstream(dir.path / ".config.json.tmp-Fresh1") << "x";
  fs::last_write_time(dir.path / ".config.json.tmp-Stale1",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_FALSE(ReplaceContents(file.string(), "new"));
  EXPECT_FALSE(fs::exists(dir.path / ".config.json.tmp-Stale1"));
  EXPECT_TRUE(fs::exists(dir.path / ".config.json.tmp-Fresh1"));
  EXPECT_EQ(slurp(file), "new");
}

TEST(ReplaceContentsWindowsTest, AFileHeldTooLongIsLeftAsItWasAndNamed) {
  TempDir dir;
  const fs::path file = dir.path / "config.json";
  std::ofstream(file) << "old";
  const int hold = static_cast<int>(kBusyRetryTime.count()) + 700;
  std::thread holder = holdFor(file, 0, hold);
  platform::error err = ReplaceContents(file.string(), "new");
  holder.join();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "open " + file.string() +
                             ": the process cannot access the file because it is being used by "
                             "another process");
  EXPECT_EQ(slurp(file), "old");
  EXPECT_EQ(entries(dir.path), 1);
}

TEST(KeepAsideWindowsTest, TheSameBytesAreKeptOnce) {
  TempDir dir;
  const fs::path file = dir.path / "config.json";
  std::ofstream(file) << "{broken";
  auto [first, err1] = KeepAside(file.string(), "{broken");
  auto [other, err2] = KeepAside(file.string(), "{broken too");
  auto [again, err3] = KeepAside(file.string(), "{broken");
  ASSERT_FALSE(err1 || err2 || err3);
  EXPECT_NE(first, other);
  EXPECT_EQ(again, first);
  EXPECT_EQ(slurp(first), "{broken");
  EXPECT_EQ(entries(dir.path), 3);
}

TEST(ReplaceContentsWindowsTest, PrivateAccessListReadBack) {
  TempDir dir;
  const fs::path file = dir.path / "config.json";
  ASSERT_FALSE(ReplaceContents(file.string(), "secret"));
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      ::GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &acl, nullptr, &descriptor),
      ERROR_SUCCESS);
  ASSERT_NE(acl, nullptr);
  // Only the user, SYSTEM and the Administrators are granted anything.
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(TOKEN_USER) unsigned char user[256];
  DWORD size = 0;
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  ::CloseHandle(token);
  PSID system = nullptr, admins = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-18", &system));
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-544", &admins));
  int granted = 0;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(::GetAce(acl, i, reinterpret_cast<void**>(&header)));
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    EXPECT_TRUE(::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) ||
                ::EqualSid(sid, system) || ::EqualSid(sid, admins))
        << "ACE " << i << " grants someone else";
    EXPECT_FALSE(header->AceFlags & INHERITED_ACE) << "ACE " << i << " is inherited";
    ++granted;
  }
  EXPECT_GT(granted, 0);
  if (!underWine()) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    EXPECT_EQ(granted, 3);
  }
  ::LocalFree(system);
  ::LocalFree(admins);
  ::LocalFree(descriptor);
}

}  // namespace
}  // namespace file_helpers
