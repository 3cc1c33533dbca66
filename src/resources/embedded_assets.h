#pragma once

#include <cstddef>
#include <span>

namespace resources {

// One file built into the program, as the build compressed it with gzip.
struct EmbeddedAsset {
  const char* name;
  const unsigned char* gzip;
  size_t size;
};

// The files built into the program. The build generates the definition from
// the catalogue sources under i18n/resources/.
std::span<const EmbeddedAsset> EmbeddedAssets();

}  // namespace resources
