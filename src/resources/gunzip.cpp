#include "resources/gunzip.h"

#include <cstring>

#include "resources/zlib_library.h"

namespace resources {

platform::Result<std::string> Gunzip(std::string_view compressed) {
  if (compressed.empty()) return {"", platform::error::New("EOF")};
  auto [zlib, load_err] = LoadZlib();
  if (load_err) return {"", load_err};
  z_stream zs{};
  // The header's version is the interface compiled against; a system
  // library of the same major version accepts it.
  if (zlib->inflateInit2_(&zs, 16 + MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) !=
      Z_OK) {
    return {"", platform::error::New("gzip: cannot start the decompressor")};
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof(chunk);
    rc = zlib->inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof(chunk) - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended early
  }
  const char* msg = zs.msg;
  uLong consumed = zs.total_in;
  zlib->inflateEnd(&zs);
  switch (rc) {
    case Z_STREAM_END:
      return {out, nullptr};
    case Z_OK:
    case Z_BUF_ERROR:
      return {"", platform::error::New("unexpected EOF")};
    case Z_DATA_ERROR:
      if (msg && (std::strcmp(msg, "incorrect header check") == 0 ||
                  std::strcmp(msg, "unknown compression method") == 0 ||
                  std::strcmp(msg, "unknown header flags set") == 0)) {
        return {"", platform::error::New("gzip: invalid header")};
      }
      if (msg && (std::strcmp(msg, "incorrect data check") == 0 ||
                  std::strcmp(msg, "incorrect length check") == 0)) {
        return {"", platform::error::New("gzip: invalid checksum")};
      }
      return {"", platform::error::New("flate: corrupt input before offset " +
                                       std::to_string(consumed))};
    default:
      return {"", platform::error::New(msg ? msg : "gzip: decompression failed")};
  }
}

}  // namespace resources
