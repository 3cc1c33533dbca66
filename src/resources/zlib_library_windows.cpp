#include "resources/zlib_library.h"

namespace resources {

// Windows has no system zlib: the build links Debian's mingw archive, so
// vornix.exe stays one file.
platform::Result<const ZlibLibrary*> LoadZlib() {
  static const ZlibLibrary library{::inflateInit2_, ::inflate, ::inflateEnd};
  return {&library, nullptr};
}

}  // namespace resources
