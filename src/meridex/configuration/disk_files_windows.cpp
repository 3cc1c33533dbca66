/*
 * Does the directory and read work through the wide-character Windows API, widening each UTF-8
 * path on the way in and narrowing system messages on the way out. Failures pass through
 * pathError, which pairs an errno for callers to test with the system's own text. Both slash kinds
 * separate path parts, and drive prefixes such as "C:" get special treatment.
 */
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "meridex/configuration/disk_files.h"
#include "platform/text_windows.h"

// Files under the user's profile take its inherited access list (the user,
// SYSTEM and administrators), which is what stands for 0600/0700 here.
namespace configuration::disk_files {
namespace {

using platform::windows::Narrow;
using platform::windows::Widen;

// Trims the line ending and full stop from the system's message and lowers its first ASCII letter,
// so that it reads well inside a longer error. A code without a message becomes, for example,
// "error 1234".
std::string reasonOf(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string reason = n ? Narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
  // FormatMessageW allocated this buffer itself, so it has to be released with LocalFree.
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

// The common error kind, in Windows' own words, with the errno that tells
// callers a denied permission or an absent file.
platform::error pathError(std::string op, std::string path, DWORD code) {
  // Any other code becomes EIO, so a caller testing for denied permission or absence matches
  // neither.
  int errno_code = code == ERROR_ACCESS_DENIED                                    ? EACCES
                   : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT
                                                                                  : EIO;
  return platform::error::Make<file_helpers::PathError>(std::move(op), std::move(path), errno_code,
                                                        reasonOf(code));
}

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
  std::string::size_type slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "C:\a" gives "C:\", because a bare "C:" means the current
  // directory on that drive. "C:\a\b" gives "C:\a".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

platform::error MkdirAll(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return nullptr;
    return pathError("mkdir", path, ERROR_DIRECTORY);
  }
  std::string::size_type end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  // For "C:\a\b" start ends at 5, so the parent is "C:\a"; for "C:\a" it ends at 3, leaving "C:".
  std::string::size_type start = end;
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  if (start > 1) {
    std::string parent = path.substr(0, start - 1);
    // A bare drive is not a directory to create, so the recursion stops there.
    bool drive_root = parent.size() == 2 && parent[1] == ':';
    if (!drive_root) {
      if (platform::error err = MkdirAll(parent)) return err;
    }
  }
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) {
    DWORD code = GetLastError();
    // Someone else may have created the directory since the first check, which is as good as
    // success. The code is saved beforehand because this call can replace the last error.
    attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return nullptr;
    }
    return pathError("mkdir", path, code);
  }
  return nullptr;
}

platform::Result<std::string> ReadFile(const std::string& path) {
  Handle file;
  // Full sharing lets other processes write, rename or delete the file while it is open here;
  // without it their attempts would fail with a sharing violation.
  file.h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file.h == INVALID_HANDLE_VALUE) return {"", pathError("open", path, GetLastError())};
  std::string data;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    // The leading `::` selects the Windows function; the plain name would find the function being
    // defined.
    if (!::ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) {
      return {"", pathError("read", path, GetLastError())};
    }
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    data.append(buffer, n);
  }
  return {std::move(data), nullptr};
}

}  // namespace configuration::disk_files
