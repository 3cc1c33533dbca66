// Whole-file writes on Windows: a temporary file beside the target, moved
// over it with MoveFileEx (write-through). Windows has no signals to hold
// back and no owner to keep; a link made with mklink is replaced by the file.
#include <windows.h>

#include <cerrno>
#include <ctime>
#include <random>

#include "common/file_helpers/file_helpers.h"
#include "platform/text_windows.h"

namespace file_helpers {
namespace {

using platform::windows::Widen;

// Folds Win32 error codes into the errno values that NewPathError takes. Codes without a case
// become EIO, and EEXIST matters most, because the callers retry with another name on it.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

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

// Creates `name` new and writes `data` through; 0 or the errno.
int writeNew(const std::string& name, std::string_view data, DWORD attributes) {
  // CREATE_NEW fails when the name is taken, so an existing file is never overwritten; share mode
  // 0 keeps other openers out until the handle is closed.
  HANDLE file = ::CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              attributes | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errnoOf(::GetLastError());
  int code = 0;
  DWORD written = 0;
  if (!data.empty() &&
      (!::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
       written != data.size())) {
    code = errnoOf(::GetLastError());
  }
  // The flush runs only after a complete write, so the first failure's code is the one returned.
  if (code == 0 && !::FlushFileBuffers(file)) code = errnoOf(::GetLastError());
  ::CloseHandle(file);
  return code;
}

// Deletes temporaries that earlier calls for the same path left behind. Failures are ignored, as
// the cleanup is not needed for the write itself.
void removeStaleTemps(const std::string& path) {
  const std::wstring dir = Widen(dirPrefix(path));
  const std::wstring pattern = dir + Widen("." + baseName(path) + ".tmp-??????");
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG current = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  do {
    const ULONGLONG written = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks, so 60 * 10000000 is one minute. Younger files are
    // spared because another writer may still be using them. The first test keeps the unsigned
    // subtraction from wrapping when a file's time lies ahead of the clock.
    if (current > written && current - written > 60ULL * 10000000ULL) {
      ::DeleteFileW((dir + found.cFileName).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

platform::error ReplaceContents(const std::string& path, std::string_view data) {
  // A file that exists but may not be written (or is a directory) fails as
  // writing it in place would, before anything is made beside it.
  const std::wstring target = Widen(path);
  DWORD existing = ::GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & FILE_ATTRIBUTE_DIRECTORY) return NewPathError("open", path, EISDIR);
    // OPEN_EXISTING without truncation tests write access and leaves the contents alone; the full
    // share mode lets other openers keep their handles.
    HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return NewPathError("open", path, errnoOf(::GetLastError()));
    ::CloseHandle(probe);
  }
  removeStaleTemps(path);
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = dirPrefix(path) + "." + baseName(path) + ".tmp-";
    // sizeof counts the closing NUL, so subtracting 1 leaves the 62 letters and digits, indexes 0
    // to 61.
    for (int i = 0; i < 6; ++i) temp += kChars[random() % (sizeof kChars - 1)];
    int code = writeNew(temp, data, FILE_ATTRIBUTE_HIDDEN);
    // The name belongs to another file, so it must not be deleted; a new one is drawn.
    if (code == EEXIST) continue;
    if (code != 0) {
      ::DeleteFileW(Widen(temp).c_str());
      return NewPathError("write", path, code);
    }
    ::SetFileAttributesW(Widen(temp).c_str(), FILE_ATTRIBUTE_NORMAL);
    // Until this move succeeds the target keeps its old contents, so each failure only has the
    // temporary to remove.
    if (!::MoveFileExW(Widen(temp).c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      code = errnoOf(::GetLastError());
      ::DeleteFileW(Widen(temp).c_str());
      return NewPathError("rename", path, code);
    }
    return nullptr;
  }
  return NewPathError("open", path, EEXIST);
}

// Writes `data` to a new file beside `path` and returns the name used. The stamp is UTC to the
// second and has no colons, which Windows file names forbid.
platform::Result<std::string> KeepAside(const std::string& path, std::string_view data) {
  std::time_t now = std::time(nullptr);
  std::tm utc;
  ::gmtime_s(&utc, &now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string stem = path + ".corrupt-" + stamp;
  // Copies made within the same second get "-1", "-2" and so on up to "-999" after the stem; only
  // a taken name moves on to the next number.
  for (int n = 0; n < 1000; ++n) {
    std::string name = n == 0 ? stem : stem + "-" + std::to_string(n);
    int code = writeNew(name, data, FILE_ATTRIBUTE_NORMAL);
    if (code == EEXIST) continue;
    if (code != 0) return {"", NewPathError("write", name, code)};
    return {name, nullptr};
  }
  return {"", NewPathError("open", stem, EEXIST)};
}

}  // namespace file_helpers
