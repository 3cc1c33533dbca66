#include "meridex/configuration/disk_persistor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/file_lock.h"
#include "platform/stdio.h"

namespace configuration {
namespace {

using file_helpers::NewPathError;

constexpr mode_t kDirMode = 0700;

std::string parentDir(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates `path` and its missing ancestors with owner-only permissions.
platform::error mkdirAll(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return nullptr;
    return NewPathError("mkdir", path, ENOTDIR);
  }
  std::string::size_type end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::string::size_type start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start > 1) {
    if (platform::error err = mkdirAll(path.substr(0, start - 1))) return err;
  }
  if (::mkdir(path.c_str(), kDirMode) != 0) {
    int code = errno;
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return nullptr;
    return NewPathError("mkdir", path, code);
  }
  return nullptr;
}

platform::Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", NewPathError("open", path, errno)};
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return {"", NewPathError("read", path, code)};
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(data), nullptr};
}

std::string absolute(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(path, ignored);
  return full.empty() ? path : full.string();
}

}  // namespace

bool DiskPersistor::Exists() { return file_helpers::FileExists(filePath_); }

platform::error DiskPersistor::Load(DataInterface& data) {
  std::string bytes;
  platform::error err = read(data, &bytes);
  if (!err) return nullptr;
  if (file_helpers::IsPermission(err)) return err;
  // Content that was read but does not parse is replaced below; nothing of
  // it may be lost, so it is kept beside the file first.
  if (!err.As<file_helpers::PathError>() && !bytes.empty()) {
    auto [kept, keepErr] = file_helpers::KeepAside(filePath_, bytes);
    if (keepErr) return keepErr;
    platform::Stderr() << "Could not read " << file_helpers::EscapeControls(absolute(filePath_))
                       << "; kept it as " << file_helpers::EscapeControls(absolute(kept))
                       << " before replacing it.\n";
  }
  return write(data);
}

platform::error DiskPersistor::Save(DataInterface& data) { return write(data); }

platform::error DiskPersistor::Locked(const std::function<platform::error()>& body) {
  if (lockHeld_) return body();
  file_helpers::FileLock lock(filePath_, file_helpers::kConfigLockTimeout);
  lockHeld_ = true;
  platform::error err;
  try {
    err = body();
  } catch (...) {
    lockHeld_ = false;
    throw;
  }
  lockHeld_ = false;
  return err;
}

platform::error DiskPersistor::Reread(DataInterface& data) {
  auto [bytes, err] = readFile(filePath_);
  if (err) return err;
  return data.Unmarshal(bytes);
}

platform::error DiskPersistor::read(DataInterface& data, std::string* bytes) {
  if (platform::error err = mkdirAll(parentDir(filePath_))) return err;
  auto [content, err] = readFile(filePath_);
  if (err) return err;
  *bytes = std::move(content);
  return data.Unmarshal(*bytes);
}

platform::error DiskPersistor::write(DataInterface& data) {
  platform::Result<std::string> text = data.Marshal();
  if (text.second) return text.second;
  return Locked([&] { return file_helpers::ReplaceFile(filePath_, text.first); });
}

}  // namespace configuration
