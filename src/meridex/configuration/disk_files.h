#pragma once

#include <string>

#include "common/file_helpers/file_helpers.h"
#include "platform/error.h"

// The file-system calls the persistor makes, one sibling file per system
// (disk_files_posix.cpp, disk_files_windows.cpp). Paths are UTF-8; failures
// are file_helpers::PathErrors.
namespace configuration::disk_files {

// The directory part of `path` ("." when it has none).
std::string ParentDir(const std::string& path);

// Creates `path` and its missing ancestors, open to the owner only.
platform::error MkdirAll(const std::string& path);

platform::Result<std::string> ReadFile(const std::string& path);

}  // namespace configuration::disk_files
