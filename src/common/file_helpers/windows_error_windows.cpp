#include <windows.h>

#include <cerrno>
#include <thread>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/windows_error.h"
#include "platform/text_windows.h"

namespace file_helpers {
namespace {

struct Cause {
  DWORD code;
  int errno_code;
  const char* reason;
};

// The POSIX build's words for the same causes; English Windows' words for a
// file held open, which POSIX systems do not refuse.
constexpr Cause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT, "no such file or directory"},
    {ERROR_PATH_NOT_FOUND, ENOENT, "no such file or directory"},
    {ERROR_INVALID_DRIVE, ENOENT, "no such file or directory"},
    {ERROR_BAD_NETPATH, ENOENT, "no such file or directory"},
    {ERROR_BAD_NET_NAME, ENOENT, "no such file or directory"},
    {ERROR_ACCESS_DENIED, EACCES, "permission denied"},
    {ERROR_WRITE_PROTECT, EROFS, "read-only file system"},
    {ERROR_SHARING_VIOLATION, EACCES,
     "the process cannot access the file because it is being used by another process"},
    {ERROR_LOCK_VIOLATION, EACCES,
     "the process cannot access the file because another process has locked a portion of the "
     "file"},
    {ERROR_FILE_EXISTS, EEXIST, "file exists"},
    {ERROR_ALREADY_EXISTS, EEXIST, "file exists"},
    {ERROR_DISK_FULL, ENOSPC, "no space left on device"},
    {ERROR_HANDLE_DISK_FULL, ENOSPC, "no space left on device"},
    {ERROR_DIRECTORY, ENOTDIR, "not a directory"},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG, "file name too long"},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP, "too many levels of symbolic links"},
};

// A file whose removal is pending reads as ERROR_ACCESS_DENIED; only the
// status of the system call tells it from a denied access.
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

LONG lastNtStatus() {
  using Getter = LONG(NTAPI*)();
  static const Getter getter = reinterpret_cast<Getter>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
  return getter ? getter() : 0;
}

const Cause* causeOf(DWORD code) {
  for (const Cause& cause : kCauses) {
    if (cause.code == code) return &cause;
  }
  return nullptr;
}

std::string systemReason(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string reason =
      n ? platform::windows::Narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

}  // namespace

bool IsBusyError(unsigned long code) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  return code == ERROR_ACCESS_DENIED && lastNtStatus() == kStatusDeletePending;
}

unsigned long RetryWhileBusy(const std::function<unsigned long()>& attempt,
                             const std::function<bool(unsigned long)>& again) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyRetryTime;
  std::chrono::milliseconds pause{1};
  for (;;) {
    unsigned long code = attempt();
    if (code == 0 || !again(code) || std::chrono::steady_clock::now() >= deadline) return code;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
}

int ErrnoOfWindowsError(unsigned long code) {
  const Cause* cause = causeOf(code);
  return cause ? cause->errno_code : EIO;
}

platform::error WindowsPathError(std::string op, std::string path, unsigned long code) {
  const Cause* cause = causeOf(code);
  return platform::error::Make<PathError>(std::move(op), std::move(path),
                                          cause ? cause->errno_code : EIO,
                                          cause ? cause->reason : systemReason(code));
}

}  // namespace file_helpers
