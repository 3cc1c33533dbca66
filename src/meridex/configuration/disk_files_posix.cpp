/*
 * Creates directories and reads whole files through POSIX calls, turning errno into path errors.
 * MkdirAll recurses on the parent before making the last directory, so a failure higher up stops
 * it early.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "meridex/configuration/disk_files.h"

namespace configuration::disk_files {
namespace {

constexpr mode_t kDirMode = 0700;

}  // namespace

// Cuts at the last slash: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string ParentDir(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates `path` and its missing ancestors with owner-only permissions.
platform::error MkdirAll(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return nullptr;
    return file_helpers::NewPathError("mkdir", path, ENOTDIR);
  }
  // Steps back over trailing slashes, then over the last name: for "/a/b/" end is 4 and start is
  // 3, so the recursion gets "/a".
  std::string::size_type end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::string::size_type start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start > 1) {
    if (platform::error err = MkdirAll(path.substr(0, start - 1))) return err;
  }
  if (::mkdir(path.c_str(), kDirMode) != 0) {
    int code = errno;
    // Another process may have made the directory since the stat above, which counts as success.
    // errno is saved first because lstat can overwrite it.
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return nullptr;
    return file_helpers::NewPathError("mkdir", path, code);
  }
  return nullptr;
}

platform::Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", file_helpers::NewPathError("open", path, errno)};
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so it is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return {"", file_helpers::NewPathError("read", path, code)};
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(data), nullptr};
}

}  // namespace configuration::disk_files
