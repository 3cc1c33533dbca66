#pragma once

// Windows path forms for the file layers and the path functions (Windows
// builds only).
#include <cstddef>
#include <string>
#include <string_view>

namespace file_helpers {

// The length of the volume that starts `path` (either slash separating):
// a drive "C:", a share "\\server\share", a device path "\\?\C:",
// "\\.\pipe", "\??\C:" with its first element, and "\\?\UNC\server\share" or
// "\\.\UNC\server\share" with the share; 0 when there is none.
std::size_t VolumeLength(std::string_view path);

// `path` in UTF-16 for the file API. An absolute path too long for the
// classic limit is given the "\\?\" form, so that it works whatever the
// system's long-path setting; other paths are only widened.
std::wstring WidePath(std::string_view path);

}  // namespace file_helpers
