#include "meridex/configuration/disk_persistor.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/file_lock.h"
#include "meridex/configuration/disk_files.h"
#include "platform/printable.h"
#include "platform/stdio.h"

namespace configuration {
namespace {

// Paths are UTF-8 (which a plain std::string is not taken for on Windows).
std::string absolute(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(
      std::filesystem::path(std::u8string(path.begin(), path.end())), ignored);
  if (full.empty()) return path;
  const std::u8string text = full.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

bool DiskPersistor::Exists() { return file_helpers::FileExists(filePath_); }

platform::error DiskPersistor::Load(DataInterface& data) {
  std::string bytes;
  platform::error err = read(data, &bytes);
  if (!err) return nullptr;
  if (file_helpers::IsPermission(err)) return err;
  if (err.As<file_helpers::PathError>() || bytes.empty()) return write(data);
  return Locked([&]() -> platform::error {
    // A writer that could only write the file in place may have been
    // half-way through it: what the file holds once the lock is ours
    // decides.
    auto [now, readErr] = disk_files::ReadFile(filePath_);
    if (!readErr && now != bytes) {
      platform::error again = data.Unmarshal(now);
      if (!again) return nullptr;
      bytes = std::move(now);
      err = again;
    }
    return replaceUnreadable(data, bytes, err);
  });
}

// Content that was read but does not parse is replaced; nothing of it may
// be lost, so it is kept beside the file first. Without that copy the file
// is left as it is, unless the document read all but its wrong-typed
// members: writing it back then costs only those.
platform::error DiskPersistor::replaceUnreadable(DataInterface& data, const std::string& bytes,
                                                 const platform::error& parseErr) {
  const std::string shown = platform::EscapeControls(absolute(filePath_));
  auto [kept, keepErr] = file_helpers::KeepAside(filePath_, bytes);
  if (keepErr) {
    const file_helpers::PathError* cause = keepErr.As<file_helpers::PathError>();
    const std::string why = cause ? cause->Reason() : keepErr.Error();
    if (!data.PartlyRead()) {
      return platform::error::New(
          "read " + shown + ": " + platform::EscapeControls(parseErr.Error()) +
          "; left as it is, since no copy of it could be kept (" + why + ")");
    }
    if (platform::error writeErr = write(data)) return writeErr;
    platform::Stderr() << "Could not read " << shown << ": "
                       << platform::EscapeControls(parseErr.Error())
                       << "; no copy of it could be kept (" << why
                       << "), so only its members of the wrong type were replaced.\n";
    return nullptr;
  }
  const std::string keptShown = platform::EscapeControls(absolute(kept));
  if (platform::error writeErr = write(data)) {
    // A file left as it was needs no copy: the next run would only keep
    // the same bytes again.
    auto [now, readErr] = disk_files::ReadFile(filePath_);
    if (!readErr && now == bytes && std::remove(kept.c_str()) == 0) {
      platform::Stderr() << "Could not read " << shown << "; left it as it is.\n";
    } else {
      platform::Stderr() << "Could not read " << shown << "; kept it as " << keptShown << ".\n";
    }
    return writeErr;
  }
  platform::Stderr() << "Could not read " << shown << "; kept it as " << keptShown
                     << " before replacing it.\n";
  return nullptr;
}

platform::error DiskPersistor::Save(DataInterface& data) { return write(data); }

platform::error DiskPersistor::Locked(const std::function<platform::error()>& body) {
  if (lockHeld_) return body();
  file_helpers::FileLock lock(filePath_, file_helpers::kConfigLockTimeout);
  // Writing without the lock could undo another process's change.
  if (lock.Busy()) {
    return platform::error::Make<file_helpers::PathError>(
        "lock", absolute(filePath_), EWOULDBLOCK,
        "another process holds it (waited " +
            std::to_string(file_helpers::kConfigLockTimeout.count() / 1000) + " s)");
  }
  if (!lock.Held()) {
    const int code = lock.Code() ? lock.Code() : EIO;
    // No directory to lock: there is no file to open either.
    if (code == ENOENT || code == ENOTDIR)
      return file_helpers::NewPathError("open", filePath_, code);
    return file_helpers::NewPathError("lock", absolute(filePath_), code);
  }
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

// Unlike Load, this creates no directory and writes nothing; an absent file is an error.
platform::error DiskPersistor::Reread(DataInterface& data) {
  auto [bytes, err] = disk_files::ReadFile(filePath_);
  if (err) return err;
  return data.Unmarshal(bytes);
}

platform::error DiskPersistor::read(DataInterface& data, std::string* bytes) {
  if (platform::error err = disk_files::MkdirAll(disk_files::ParentDir(filePath_))) return err;
  auto [content, err] = disk_files::ReadFile(filePath_);
  if (err) return err;
  *bytes = std::move(content);
  // The bytes are handed over before parsing, so Load can still keep them aside when Unmarshal
  // fails.
  return data.Unmarshal(*bytes);
}

// Marshals before touching the file, so a document that cannot be encoded leaves the old contents
// in place.
platform::error DiskPersistor::write(DataInterface& data) {
  platform::Result<std::string> text = data.Marshal();
  if (text.second) return text.second;
  return Locked([&] { return file_helpers::ReplaceContents(filePath_, text.first); });
}

}  // namespace configuration
