#include <windows.h>

#include "common/file_helpers/file_helpers.h"
#include "platform/text_windows.h"

namespace file_helpers {

bool FileExists(const std::string& path) {
  return GetFileAttributesW(platform::windows::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace file_helpers
