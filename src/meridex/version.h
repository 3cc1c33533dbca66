#pragma once

#include <cstdint>
#include <string>

namespace meridex {

// A version of the plug-in runtime.
struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  // "major.minor.build", or "" when all three are zero.
  std::string String() const;
};

// The version of this plug-in runtime, 0.2.0.
extern const VersionType Version;

}  // namespace meridex
