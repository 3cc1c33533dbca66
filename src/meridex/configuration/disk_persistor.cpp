#include "meridex/configuration/disk_persistor.h"

#include "common/file_helpers/file_helpers.h"
#include "meridex/configuration/disk_files.h"

namespace configuration {
namespace {

bool isPermission(const platform::error& err) {
  const auto* path_error = err.As<disk_files::PathError>();
  return path_error && path_error->IsPermission();
}

}  // namespace

bool DiskPersistor::Exists() { return file_helpers::FileExists(filePath_); }

platform::error DiskPersistor::Load(DataInterface& data) {
  platform::error err = read(data);
  if (!err) return nullptr;
  if (isPermission(err)) return err;
  return write(data);
}

platform::error DiskPersistor::Save(DataInterface& data) { return write(data); }

platform::error DiskPersistor::read(DataInterface& data) {
  if (platform::error err = disk_files::MkdirAll(disk_files::ParentDir(filePath_))) return err;
  auto [bytes, err] = disk_files::ReadFile(filePath_);
  if (err) return err;
  return data.Unmarshal(bytes);
}

platform::error DiskPersistor::write(DataInterface& data) {
  auto [bytes, err] = data.Marshal();
  if (err) return err;
  return disk_files::ReplaceContents(filePath_, bytes);
}

}  // namespace configuration
