#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What path cleaning takes from the system it runs on (path_posix.cpp,
// path_windows.cpp): the separators and the volume a path starts with.
namespace config_helpers::path_platform {

// The separator that joined and cleaned paths are written with.
char Separator();
bool IsSeparator(char c);

// The length of the volume at the start of `path`, which cleaning keeps and
// ".." never climbs above; 0 when there is none.
std::size_t VolumeLength(std::string_view path);

// `volume` written with Separator().
std::string CleanVolume(std::string_view volume);

// A cleaned path without a volume, changed where needed so that it does not
// read as one with a volume (the system's lexical traps).
std::string GuardRelative(std::string cleaned);

}  // namespace config_helpers::path_platform
