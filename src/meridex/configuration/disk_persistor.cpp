#include "meridex/configuration/disk_persistor.h"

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
  // Content that was read but does not parse is replaced below; nothing of
  // it may be lost, so it is kept beside the file first.
  if (!err.As<file_helpers::PathError>() && !bytes.empty()) {
    auto [kept, keepErr] = file_helpers::KeepAside(filePath_, bytes);
    if (keepErr) return keepErr;
    platform::Stderr() << "Could not read " << platform::EscapeControls(absolute(filePath_))
                       << "; kept it as " << platform::EscapeControls(absolute(kept))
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
  auto [bytes, err] = disk_files::ReadFile(filePath_);
  if (err) return err;
  return data.Unmarshal(bytes);
}

platform::error DiskPersistor::read(DataInterface& data, std::string* bytes) {
  if (platform::error err = disk_files::MkdirAll(disk_files::ParentDir(filePath_))) return err;
  auto [content, err] = disk_files::ReadFile(filePath_);
  if (err) return err;
  *bytes = std::move(content);
  return data.Unmarshal(*bytes);
}

platform::error DiskPersistor::write(DataInterface& data) {
  platform::Result<std::string> text = data.Marshal();
  if (text.second) return text.second;
  return Locked([&] { return file_helpers::ReplaceContents(filePath_, text.first); });
}

}  // namespace configuration
