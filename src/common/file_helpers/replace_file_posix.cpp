// Whole-file writes on POSIX systems: temporary file, rename (or a careful
// write in place where no new file may stand in for the old one), links
// followed, owner and mode kept, signals held back.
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
#include "platform/printable.h"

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

// Writes all of `data` to the open file `fd`, syncs and closes it: the
// failed step and its errno, or {nullptr, 0}.
std::pair<const char*, int> finishFile(int fd, std::string_view data) {
  const char* op = nullptr;
  int code = writeAll(fd, data);
  if (code != 0) {
    op = "write";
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

// Reads the whole open file from its start; 0 or the errno.
int readAll(int fd, std::string* out) {
  char buffer[8192];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out->append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// Makes the open file hold exactly `data`: overwritten from its start, cut
// to length, synced. The failed step and its errno, or {nullptr, 0}.
std::pair<const char*, int> rewrite(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {"write", errno};
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return {"truncate", errno};
  if (::fsync(fd) != 0) return {"sync", errno};
  return {nullptr, 0};
}

// A new file's owner and group are those of the file it copies when the
// writer may set them (root over another user's file); refused changes
// are left be, the copy staying private to the writer.
void keepOwner(int fd, bool exists, const struct stat& old) {
  if (!exists) return;
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not root: at least the group, when we belong to it.
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
}

std::string fileDirPrefix(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name of a copy beside `path` ("<path>.corrupt-*") that already holds
// exactly `data`, or "".
std::string findCopy(const std::string& path, std::string_view data) {
  const std::string prefix = fileDirPrefix(path);
  const std::string stem = baseName(path) + ".corrupt-";
  DIR* listing = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (!listing) return "";
  std::string found;
  while (struct dirent* entry = ::readdir(listing)) {
    if (std::string_view(entry->d_name).substr(0, stem.size()) != stem) continue;
    struct stat status;
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || static_cast<size_t>(status.st_size) != data.size()) {
      continue;
    }
    int fd = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::string content;
    const bool same = readAll(fd, &content) == 0 && content == data;
    ::close(fd);
    if (same) {
      found = prefix + entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

platform::Result<std::string> keepAside(const std::string& path, std::string_view data) {
  if (std::string copy = findCopy(path, data); !copy.empty()) return {copy, nullptr};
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
    auto [op, code] = finishFile(fd, data);
    if (op) {
      ::unlink(name.c_str());
      return {"", NewPathError("write", name, code)};
    }
    return {name, nullptr};
  }
  return {"", NewPathError("open", stem, EEXIST)};
}

// Writes the file where it is, for when it cannot be replaced by a new one
// (a directory that takes no new file, a mount over the file, an owner or
// mode the writer could not give a new file). Its former bytes are read
// first: a write that fails part-way puts them back, and when even that
// fails they are kept beside it, so the user loses nothing.
platform::error writeInPlace(const std::string& path, const std::string& target,
                             std::string_view data) {
  int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return NewPathError("open", path, errno);
  std::string former;
  if (int code = readAll(fd, &former)) {
    ::close(fd);
    return NewPathError("read", path, code);
  }
  auto [op, code] = rewrite(fd, data);
  if (!op) {
    if (::close(fd) != 0) return NewPathError("close", path, errno);
    return nullptr;
  }
  auto [undoOp, undoCode] = rewrite(fd, former);
  ::close(fd);
  if (!undoOp) return NewPathError(op, path, code);
  auto [kept, keepErr] = keepAside(path, former);
  if (keepErr) {
    return platform::error::New(PathError(op, path, code).Error() +
                                "; its former content could not be put back");
  }
  return platform::error::New(PathError(op, path, code).Error() +
                              "; its former content is kept as " + platform::EscapeControls(kept));
}

void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Why a new file cannot stand in for the old one, for a reason of the
// directory or of the file itself (a sticky or read-only directory, a file
// that is a mount point): the file is then written in place.
bool cannotReplace(int code) {
  return code == EACCES || code == EPERM || code == EROFS || code == EBUSY || code == EXDEV;
}

// Gives a new file the owner, group and mode of the file it stands in for,
// so a replace never changes who may read it; false when the writer may
// not (then the file must be written in place instead).
bool takeOver(int fd, const struct stat& old) {
  const uid_t uid = old.st_uid == ::geteuid() ? static_cast<uid_t>(-1) : old.st_uid;
  const gid_t gid = old.st_gid == ::getegid() ? static_cast<gid_t>(-1) : old.st_gid;
  if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) &&
      ::fchown(fd, uid, gid) != 0) {
    return false;
  }
  // After the owner: a change of owner clears set-id bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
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
    if (exists && cannotReplace(code)) return writeInPlace(path, target, data);
    return NewPathError("open", path, code);
  }
  if (exists ? !takeOver(fd, old) : ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return writeInPlace(path, target, data);
  }
  auto [op, code] = finishFile(fd, data);
  if (op) {
    ::unlink(temp.c_str());
    return NewPathError(op, path, code);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    code = errno;
    ::unlink(temp.c_str());
    if (exists && cannotReplace(code)) return writeInPlace(path, target, data);
    return NewPathError("rename", path, code);
  }
  syncDir(dir);
  return nullptr;
}

platform::Result<std::string> KeepAside(const std::string& path, std::string_view data) {
  std::lock_guard<std::mutex> serial(replaceMutex);
  SignalHold hold;
  return keepAside(path, data);
}

}  // namespace file_helpers
