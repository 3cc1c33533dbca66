#include <windows.h>

#include <cerrno>

#include "common/file_helpers/windows_acl.h"
#include "common/file_helpers/windows_error.h"
#include "common/file_helpers/windows_path.h"
#include "meridex/configuration/disk_files.h"

// Directories are made with the private access list (the user, SYSTEM and
// the Administrators), which what is made inside them inherits; reads share
// the file fully and wait out another process that holds it.
namespace configuration::disk_files {
namespace {

using file_helpers::WidePath;
using file_helpers::WindowsPathError;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Closes a handle when it goes out of scope.
struct Handle {
  // CreateFileW reports failure with this value, not null, so it also marks a handle that needs no
  // closing.
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::string ParentDir(const std::string& path) {
  const std::string::size_type volume = file_helpers::VolumeLength(path);
  std::string::size_type slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash < volume) {
    return volume ? path.substr(0, volume) + (volume == 2 ? "." : "") : ".";
  }
  // The root of a drive or share keeps its separator.
  if (slash == volume) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

platform::error MkdirAll(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return nullptr;
    return WindowsPathError("mkdir", path, ERROR_DIRECTORY);
  }
  // The volume (a drive, a share, a device prefix) is never made.
  const std::string::size_type volume = file_helpers::VolumeLength(path);
  std::string::size_type end = path.size();
  const bool rooted = volume < path.size() && isSeparator(path[volume]);
  const std::string::size_type base = volume + (rooted ? 1 : 0);
  while (end > base && isSeparator(path[end - 1])) --end;
  if (end <= base) return WindowsPathError("mkdir", path, ERROR_PATH_NOT_FOUND);
  std::string::size_type start = end;
  while (start > base && !isSeparator(path[start - 1])) --start;
  if (start > base) {
    if (platform::error err = MkdirAll(path.substr(0, start - 1))) return err;
  }
  file_helpers::PrivateAccess access(true);
  if (!CreateDirectoryW(WidePath(path).c_str(), access.Get())) {
    DWORD code = GetLastError();
    attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return nullptr;
    }
    return WindowsPathError("mkdir", path, code);
  }
  return nullptr;
}

platform::Result<std::string> ReadFile(const std::string& path) {
  // A file another process holds (a writer without FILE_SHARE_READ, a
  // byte-range lock, a replace in progress) is read again after a pause; it
  // is never reported as unreadable.
  std::string data;
  const char* op = "open";
  DWORD code = file_helpers::RetryWhileBusy([&]() -> unsigned long {
    data.clear();
    op = "open";
    Handle file;
    file.h = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return GetLastError();
    op = "read";
    char buffer[8192];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) return GetLastError();
      if (n == 0) return 0;
      data.append(buffer, n);
    }
  });
  if (code != 0) return {"", WindowsPathError(op, path, code)};
  return {std::move(data), nullptr};
}

}  // namespace configuration::disk_files
