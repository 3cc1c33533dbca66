#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace resources {

// Decompresses one gzip member. Errors carry the decompressor's texts:
// "EOF" for empty input, "unexpected EOF" for truncated data, "gzip: invalid
// header", "gzip: invalid checksum", "flate: corrupt input before offset N".
platform::Result<std::string> Gunzip(std::string_view compressed);

}  // namespace resources
