#include <windows.h>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/windows_path.h"

namespace file_helpers {

bool FileExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace file_helpers
