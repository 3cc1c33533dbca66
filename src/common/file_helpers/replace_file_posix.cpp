// Whole-file writes on POSIX systems: temporary file, rename, links
// followed, owner kept, signals held back.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "common/file_helpers/file_helpers.h"

namespace file_helpers {
namespace {

constexpr int kMaxLinks = 40;
constexpr time_t kStaleSeconds = 60;
constexpr char kTempMarker[] = ".tmp-";
constexpr size_t kTempRandomLength = 6;  // mkostemp's XXXXXX

std::string parentDir(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link); that file need not exist. 0 or the errno of the failure.
int resolveLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status;
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = current;
      return 0;
    }
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    std::string link(buffer, static_cast<size_t>(n));
    current = link[0] == '/' ? link : parentDir(current) + "/" + link;
  }
  return ELOOP;
}

// Signals that would end the process in the middle of a replace are held:
// a handler notes them, and once the replace is over the old dispositions
// come back and the noted signals are raised again. A handler (rather than
// a blocked mask) also covers other threads of the process.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t heldPending[sizeof kHeldSignals / sizeof kHeldSignals[0]];

extern "C" void noteHeldSignal(int signal) {
  for (size_t i = 0; i < sizeof kHeldSignals / sizeof kHeldSignals[0]; ++i) {
    if (kHeldSignals[i] == signal) heldPending[i] = 1;
  }
}

class SignalHold {
 public:
  SignalHold() {
    struct sigaction note = {};
    note.sa_handler = noteHeldSignal;
    sigemptyset(&note.sa_mask);
    for (size_t i = 0; i < kCount; ++i) {
      heldPending[i] = 0;
      installed_[i] = ::sigaction(kHeldSignals[i], nullptr, &old_[i]) == 0 &&
                      old_[i].sa_handler != SIG_IGN &&
                      ::sigaction(kHeldSignals[i], &note, nullptr) == 0;
    }
    // An over-size write then fails with EFBIG instead of killing.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    xfszSaved_ = ::sigaction(SIGXFSZ, &ignore, &oldXfsz_) == 0;
  }
  ~SignalHold() {
    if (xfszSaved_) ::sigaction(SIGXFSZ, &oldXfsz_, nullptr);
    for (size_t i = 0; i < kCount; ++i) {
      if (!installed_[i]) continue;
      ::sigaction(kHeldSignals[i], &old_[i], nullptr);
      if (heldPending[i]) ::raise(kHeldSignals[i]);
    }
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  static constexpr size_t kCount = sizeof kHeldSignals / sizeof kHeldSignals[0];
  struct sigaction old_[kCount];
  bool installed_[kCount] = {};
  struct sigaction oldXfsz_;
  bool xfszSaved_ = false;
};

// One replace at a time in this process: the signal dispositions are
// process-wide.
std::mutex replaceMutex;

// Removes ".<base>.tmp-XXXXXX" files in `dir` older than a minute: the
// temporary files of replaces that a kill cut short.
void removeStaleTemps(const std::string& dir, const std::string& base) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  const std::string prefix = "." + base + kTempMarker;
  const time_t now = ::time(nullptr);
  while (struct dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTempRandomLength ||
        name.substr(0, prefix.size()) != prefix) {
      continue;
    }
    struct stat status;
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode) || now - status.st_mtime < kStaleSeconds) continue;
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

// Writes all of `data`; returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes all of `data` to the open file `fd` (then cuts it to that length
// when `truncate`), syncs and closes it: the failed step and its errno, or
// {nullptr, 0}.
std::pair<const char*, int> finishFile(int fd, std::string_view data, bool truncate) {
  const char* op = nullptr;
  int code = writeAll(fd, data);
  if (code != 0) {
    op = "write";
  } else if (truncate && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
    op = "truncate";
    code = errno;
  } else if (::fsync(fd) != 0) {
    op = "sync";
    code = errno;
  }
  if (::close(fd) != 0 && !op) {
    op = "close";
    code = errno;
  }
  return {op, code};
}

// The fall-back when the directory takes no new file: the file is
// overwritten where it is and cut to the new length.
platform::error writeInPlace(const std::string& path, const std::string& target,
                             std::string_view data) {
  int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return NewPathError("open", path, errno);
  auto [op, code] = finishFile(fd, data, /*truncate=*/true);
  return op ? NewPathError(op, path, code) : nullptr;
}

void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool directoryRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Gives a file made for `path` the owner and group of the file it stands
// in for, when they differ from ours; refused changes are left be.
void keepOwner(int fd, bool exists, const struct stat& old) {
  if (!exists) return;
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not root: at least the group, when we belong to it.
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
}

}  // namespace

platform::error ReplaceContents(const std::string& path, std::string_view data) {
  std::lock_guard<std::mutex> serial(replaceMutex);
  SignalHold hold;

  std::string target;
  if (int code = resolveLinks(path, &target)) return NewPathError("open", path, code);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // A file that exists but may not be written (or is a directory) fails as
  // writing it in place would.
  int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
  } else if (errno != ENOENT) {
    return NewPathError("open", path, errno);
  }

  const std::string dir = parentDir(target);
  const std::string base = baseName(target);
  removeStaleTemps(dir, base);
  std::string temp = dir + "/." + base + kTempMarker + std::string(kTempRandomLength, 'X');
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    if (exists && directoryRefuses(code)) return writeInPlace(path, target, data);
    return NewPathError("open", path, code);
  }
  ::fchmod(fd, 0600);
  keepOwner(fd, exists, old);
  auto [op, code] = finishFile(fd, data, /*truncate=*/false);
  if (!op && ::rename(temp.c_str(), target.c_str()) != 0) {
    code = errno;
    ::unlink(temp.c_str());
    // A sticky directory lets us write the file but not replace it.
    if (exists && directoryRefuses(code)) return writeInPlace(path, target, data);
    return NewPathError("rename", path, code);
  }
  if (op) {
    ::unlink(temp.c_str());
    return NewPathError(op, path, code);
  }
  syncDir(dir);
  return nullptr;
}

platform::Result<std::string> KeepAside(const std::string& path, std::string_view data) {
  std::lock_guard<std::mutex> serial(replaceMutex);
  SignalHold hold;
  time_t now = ::time(nullptr);
  struct tm utc;
  ::gmtime_r(&now, &utc);
  char stamp[32];
  ::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  struct stat old;
  const bool exists = ::stat(path.c_str(), &old) == 0;
  const std::string stem = path + ".corrupt-" + stamp;
  for (int n = 0; n < 1000; ++n) {
    std::string name = n == 0 ? stem : stem + "-" + std::to_string(n);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {"", NewPathError("open", name, errno)};
    ::fchmod(fd, 0600);
    keepOwner(fd, exists, old);
    auto [op, code] = finishFile(fd, data, /*truncate=*/false);
    if (op) {
      ::unlink(name.c_str());
      return {"", NewPathError("write", name, code)};
    }
    return {name, nullptr};
  }
  return {"", NewPathError("open", stem, EEXIST)};
}

}  // namespace file_helpers
