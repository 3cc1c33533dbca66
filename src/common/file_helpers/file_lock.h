#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace file_helpers {

// An advisory lock that processes writing the same file share. On POSIX
// systems it is flock(2) on the directory that holds the file, so no lock
// file is left behind (and a directory we may only read still locks); on
// Windows it is LockFileEx on a lock file ".<base>.lock" beside the file,
// left in place. The wait is bounded: when the lock cannot be had within
// `timeout`, or cannot be taken at all, Held() is false and the holder must
// not write. Released on destruction.
class FileLock {
 public:
  FileLock(const std::string& path, std::chrono::milliseconds timeout);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }
  // Not held because another process kept the lock for the whole wait.
  bool Busy() const { return busy_; }
  // Not held for another reason: the errno of the call that failed (0 when
  // the system gave none).
  int Code() const { return code_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
  bool busy_ = false;
  int code_ = 0;
};

// How long a writer of a configuration file waits for the lock.
constexpr std::chrono::milliseconds kConfigLockTimeout{5000};

}  // namespace file_helpers
