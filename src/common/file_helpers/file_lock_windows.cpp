// The lock of FileLock as LockFileEx on the lock file.
#include <windows.h>

#include <thread>

#include "common/file_helpers/file_lock.h"
#include "common/file_helpers/windows_acl.h"
#include "common/file_helpers/windows_error.h"
#include "common/file_helpers/windows_path.h"

namespace file_helpers {

FileLock::FileLock(const std::string& path, std::chrono::milliseconds timeout) {
  std::string::size_type slash = path.find_last_of("/\\");
  const std::string lockPath = slash == std::string::npos ? "." + path + ".lock"
                                                          : path.substr(0, slash + 1) + "." +
                                                                path.substr(slash + 1) + ".lock";
  PrivateAccess access(false);
  HANDLE file = ::CreateFileW(WidePath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, access.Get(),
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    code_ = ErrnoOfWindowsError(::GetLastError());
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    OVERLAPPED at = {};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      held_ = true;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      busy_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

FileLock::~FileLock() {
  if (handle_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (held_) {
    OVERLAPPED at = {};
    ::UnlockFileEx(file, 0, 1, 0, &at);
  }
  ::CloseHandle(file);
}

}  // namespace file_helpers
