#pragma once

#include <string>

#include "platform/error.h"

// The file-system calls the persistor makes, one sibling file per system
// (disk_files_posix.cpp, disk_files_windows.cpp). Paths are UTF-8.
namespace configuration::disk_files {

// A failed file-system call: "<op> <path>: <reason>", the reason in the
// system's words starting lower case.
class PathError : public platform::ErrorValue {
 public:
  PathError(std::string op, std::string path, std::string reason, bool permission,
            bool not_exist = false)
      : op_(std::move(op)),
        path_(std::move(path)),
        reason_(std::move(reason)),
        permission_(permission),
        not_exist_(not_exist) {}
  std::string Error() const override { return op_ + " " + path_ + ": " + reason_; }
  bool IsPermission() const { return permission_; }
  bool IsNotExist() const { return not_exist_; }

 private:
  std::string op_;
  std::string path_;
  std::string reason_;
  bool permission_;
  bool not_exist_;
};

// The directory part of `path` ("." when it has none).
std::string ParentDir(const std::string& path);

// Creates `path` and its missing ancestors, open to the owner only.
platform::error MkdirAll(const std::string& path);

platform::Result<std::string> ReadFile(const std::string& path);

}  // namespace configuration::disk_files
