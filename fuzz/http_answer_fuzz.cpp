// HTTP answers as a server sends them, read by the socket transport.
#include <algorithm>
#include <string_view>

#include "fuzz/support.h"
#include "platform/http/http1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  // The first byte picks the method and how the stream is cut into reads,
  // so answers split at any point are read too.
  size_t step = 1;
  std::string method = "GET";
  if (!stream.empty()) {
    step = 1 + static_cast<unsigned char>(stream[0]) % 64;
    if (stream[0] & 0x40) method = "HEAD";
    stream.remove_prefix(1);
  }
  size_t pos = 0;
  platform::http::ResponseReader reader(
      [&](char* out, size_t room) -> platform::Result<size_t> {
        size_t n = std::min({room, step, stream.size() - pos});
        std::copy_n(stream.data() + pos, n, out);
        pos += n;
        return {n, nullptr};
      });
  platform::http::Response response;
  if (reader.ReadHead(&response)) return 0;
  (void)reader.ReadBody(method, &response);
  FUZZ_CHECK(response.body.size() <= platform::http::kMaxResponseBody, stream);
  return 0;
}
