#pragma once

#include <zlib.h>

#include "platform/error.h"

namespace resources {

// The zlib functions the catalogue decompression calls. On Linux zlib is
// opened on first use rather than linked, so runs that translate nothing
// start without it, and the system's library (with its security updates)
// is the one used; the Windows build, which has no system zlib, links it.
struct ZlibLibrary {
  int (*inflateInit2_)(z_streamp, int, const char*, int);
  int (*inflate)(z_streamp, int);
  int (*inflateEnd)(z_streamp);
};

// The library, loaded once per process; the error says why it is missing.
platform::Result<const ZlibLibrary*> LoadZlib();

}  // namespace resources
