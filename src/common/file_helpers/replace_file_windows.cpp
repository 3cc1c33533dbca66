// Whole-file writes on Windows: a temporary file beside the target, made
// with the private access list and moved over it with MoveFileEx
// (write-through). Links are followed to the file they name; a file that
// another process holds open is waited for, briefly. Windows has no signals
// to hold back and no owner to keep.
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <ctime>
#include <random>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/windows_acl.h"
#include "common/file_helpers/windows_error.h"
#include "common/file_helpers/windows_path.h"
#include "platform/text_windows.h"

namespace file_helpers {
namespace {

using platform::windows::Narrow;

constexpr int kMaxLinks = 40;

std::string baseName(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash, so that prefix plus name is a path again: "a/b.txt" gives "a/", and a
// bare "b.txt" gives "", which stays relative to the current directory.
std::string dirPrefix(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

// The layout of a symbolic link's reparse data (FSCTL_GET_REPARSE_POINT).
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};
constexpr ULONG kRelativeLink = 1;  // SYMLINK_FLAG_RELATIVE

// Where the symbolic link `path` points, as it is written in the link
// (relative to the link's directory when `*relative`); false when `path`
// is no symbolic link.
bool readLink(const std::string& path, std::string* target, bool* relative) {
  Handle link;
  link.h =
      ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link.h == INVALID_HANDLE_VALUE) return false;
  alignas(8) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD size = 0;
  if (!::DeviceIoControl(link.h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &size,
                         nullptr) ||
      size < sizeof(SymbolicLinkData)) {
    return false;
  }
  const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer);
  if (data->tag != IO_REPARSE_TAG_SYMLINK ||
      offsetof(SymbolicLinkData, names) + data->substitute_offset + data->substitute_length >
          size) {
    return false;
  }
  std::wstring name(data->names + data->substitute_offset / sizeof(WCHAR),
                    data->substitute_length / sizeof(WCHAR));
  // The object-manager form "\??\C:\x" is the file API's "\\?\C:\x".
  if (name.rfind(L"\\??\\", 0) == 0) name[1] = L'\\';
  *target = Narrow(name);
  *relative = (data->flags & kRelativeLink) != 0;
  return true;
}

// The file that `path` names once links are followed: the final path of
// the existing file, or the target of a link whose target is missing (which
// the replace then creates); `path` itself when it is no link.
std::string resolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    Handle file;
    file.h = ::CreateFileW(WidePath(current).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file.h != INVALID_HANDLE_VALUE) {
      wchar_t buffer[32768];
      DWORD n = ::GetFinalPathNameByHandleW(file.h, buffer, sizeof buffer / sizeof buffer[0],
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return current;
      return Narrow(std::wstring_view(buffer, n));
    }
    std::string link;
    bool relative = false;
    if (!readLink(current, &link, &relative)) return current;
    current = relative ? dirPrefix(current) + link : link;
  }
  return current;
}

// Creates `name` new with the private access list and writes `data`
// through; 0 or the Windows error.
DWORD writeNew(const std::string& name, std::string_view data, DWORD attributes) {
  PrivateAccess access(false);
  Handle file;
  file.h = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, access.Get(), CREATE_NEW,
                         attributes | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file.h == INVALID_HANDLE_VALUE) return ::GetLastError();
  DWORD written = 0;
  if (!data.empty() &&
      !::WriteFile(file.h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
    return ::GetLastError();
  }
  if (written != data.size()) return ERROR_HANDLE_DISK_FULL;
  if (!::FlushFileBuffers(file.h)) return ::GetLastError();
  return 0;
}

// Overwrites the existing file `target` with `data` and cuts it to length:
// the write when no temporary file may be made beside it. The failed step
// and its Windows error, or {nullptr, 0}.
std::pair<const char*, DWORD> writeInPlace(const std::string& target, std::string_view data) {
  Handle file;
  DWORD code = RetryWhileBusy([&]() -> unsigned long {
    file.h = ::CreateFileW(WidePath(target).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
    return file.h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  });
  if (code != 0) return {"open", code};
  DWORD written = 0;
  if (!data.empty() &&
      !::WriteFile(file.h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
    return {"write", ::GetLastError()};
  }
  if (written != data.size()) return {"write", ERROR_HANDLE_DISK_FULL};
  if (!::SetEndOfFile(file.h)) return {"truncate", ::GetLastError()};
  if (!::FlushFileBuffers(file.h)) return {"sync", ::GetLastError()};
  return {nullptr, 0};
}

void removeStaleTemps(const std::string& path) {
  const std::string dir = dirPrefix(path);
  const std::wstring wide_dir = WidePath(dir);
  const std::wstring pattern = WidePath(dir + "." + baseName(path) + ".tmp-??????");
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG current = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  do {
    const ULONGLONG written = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
    if (current > written && current - written > 60ULL * 10000000ULL) {
      ::DeleteFileW(WidePath(dir + Narrow(found.cFileName)).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The name of a copy beside `path` ("<path>.corrupt-*") that already holds
// exactly `data`, or "".
std::string findCopy(const std::string& path, std::string_view data) {
  const std::string dir = dirPrefix(path);
  WIN32_FIND_DATAW found;
  HANDLE search =
      ::FindFirstFileW(WidePath(dir + baseName(path) + ".corrupt-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string same;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if ((ULONGLONG(found.nFileSizeHigh) << 32 | found.nFileSizeLow) != data.size()) continue;
    const std::string name = dir + Narrow(found.cFileName);
    Handle file{::CreateFileW(WidePath(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) continue;
    std::string content(data.size(), '\0');
    DWORD got = 0;
    if (data.empty() || (::ReadFile(file.h, content.data(), DWORD(content.size()), &got, nullptr) &&
                         got == content.size() && content == data)) {
      same = name;
      break;
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return same;
}

// A replace meets a denied access while another process holds the target
// (a reader without FILE_SHARE_DELETE, or any open handle on file systems
// that cannot replace an open file): both are waited out.
bool replaceMayRetry(unsigned long code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

}  // namespace

platform::error ReplaceContents(const std::string& path, std::string_view data) {
  const std::string target = resolveTarget(path);
  const std::wstring wide_target = WidePath(target);
  // A file that exists but may not be written (or is a directory) fails as
  // writing it in place would, before anything is made beside it.
  DWORD existing = ::GetFileAttributesW(wide_target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & FILE_ATTRIBUTE_DIRECTORY) return NewPathError("open", path, EISDIR);
    DWORD code = RetryWhileBusy([&]() -> unsigned long {
      HANDLE probe = ::CreateFileW(wide_target.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe == INVALID_HANDLE_VALUE) return ::GetLastError();
      ::CloseHandle(probe);
      return 0;
    });
    if (code != 0) return WindowsPathError("open", path, code);
  }
  removeStaleTemps(target);
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = dirPrefix(target) + "." + baseName(target) + ".tmp-";
    for (int i = 0; i < 6; ++i) temp += kChars[random() % (sizeof kChars - 1)];
    const std::wstring wide_temp = WidePath(temp);
    DWORD code = writeNew(temp, data, FILE_ATTRIBUTE_HIDDEN);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
    if (code != 0) {
      ::DeleteFileW(wide_temp.c_str());
      // A directory that may not be written, over a file that may.
      const bool refused = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
      if (refused && existing != INVALID_FILE_ATTRIBUTES) {
        auto [op, in_place] = writeInPlace(target, data);
        return op ? WindowsPathError(op, path, in_place) : nullptr;
      }
      return WindowsPathError(refused ? "open" : "write", path, code);
    }
    ::SetFileAttributesW(wide_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    code = RetryWhileBusy(
        [&]() -> unsigned long {
          return ::MoveFileExW(wide_temp.c_str(), wide_target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                     ? 0
                     : ::GetLastError();
        },
        replaceMayRetry);
    if (code != 0) {
      ::DeleteFileW(wide_temp.c_str());
      return WindowsPathError("rename", path, code);
    }
    return nullptr;
  }
  return WindowsPathError("open", path, ERROR_FILE_EXISTS);
}

platform::Result<std::string> KeepAside(const std::string& path, std::string_view data) {
  if (std::string copy = findCopy(path, data); !copy.empty()) return {copy, nullptr};
  std::time_t now = std::time(nullptr);
  std::tm utc;
  ::gmtime_s(&utc, &now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string stem = path + ".corrupt-" + stamp;
  for (int n = 0; n < 1000; ++n) {
    std::string name = n == 0 ? stem : stem + "-" + std::to_string(n);
    DWORD code = writeNew(name, data, FILE_ATTRIBUTE_NORMAL);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
    if (code != 0) return {"", WindowsPathError("write", name, code)};
    return {name, nullptr};
  }
  return {"", WindowsPathError("open", stem, ERROR_FILE_EXISTS)};
}

}  // namespace file_helpers
