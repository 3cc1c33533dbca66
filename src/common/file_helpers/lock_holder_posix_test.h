#pragma once

// For tests: another process that holds the FileLock of a file until it is
// let go (or the holder is destroyed).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/file_helpers/file_lock.h"

namespace file_helpers {

class LockHolder {
 public:
  // Forks the holding process and waits until it has tried the lock.
  explicit LockHolder(const std::string& path) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      FileLock held(path, std::chrono::milliseconds(1000));
      char c = held.Held() ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~LockHolder() {
    LetGo();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the other process got the lock.
  bool Held() const { return held_; }
  // Makes the other process release the lock (safe from another thread).
  void LetGo() { (void)!::write(release_[1], "x", 1); }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace file_helpers
