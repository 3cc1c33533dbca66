/*
 * Defines the runtime's version constant and the dotted text form, empty for 0.0.0 alone.
 */
#include "meridex/version.h"

namespace meridex {

const VersionType Version{0, 2, 0};

std::string VersionType::String() const {
  if (Major == 0 && Minor == 0 && Build == 0) return "";
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

}  // namespace meridex
