#pragma once

#include <string>

namespace file_helpers {

// Whether the status of `path` can be read: true for an existing file or
// directory, false when it is absent or its status cannot be read.
bool FileExists(const std::string& path);

}  // namespace file_helpers
