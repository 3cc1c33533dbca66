// HTTP answers as a server sends them, read by the socket transport: a
// final answer after interim ones, with any framing (length, chunked with
// extensions and trailers, to the end of the stream), or a proxy's answer
// to CONNECT.
#include <algorithm>
#include <string_view>

#include "fuzz/support.h"
#include "platform/http/http1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace http = platform::http;
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  // The first byte picks what is read and how the stream is cut into
  // reads, so answers split at any point are read too.
  size_t step = 1;
  std::string method = "GET";
  bool connect = false;
  if (!stream.empty()) {
    unsigned char control = static_cast<unsigned char>(stream[0]);
    step = 1 + control % 64;
    if (control & 0x40) method = "HEAD";
    connect = control & 0x80;
    stream.remove_prefix(1);
  }
  size_t pos = 0;
  auto read = [&](char* out, size_t room) -> platform::Result<size_t> {
    size_t n = std::min({room, step, stream.size() - pos});
    std::copy_n(stream.data() + pos, n, out);
    pos += n;
    return {n, nullptr};
  };

  if (connect) {
    // The tunnel's bytes are never taken: reading stops at the head's end.
    if (!http::ReadConnectAnswer(read)) {
      std::string_view head = stream.substr(0, pos);
      FUZZ_CHECK(head.ends_with("\n\n") || head.ends_with("\n\r\n"), stream);
      FUZZ_CHECK(head.size() <= http::kMaxResponseHead, stream);
    }
    return 0;
  }

  http::ResponseReader reader(read);
  http::Response response;
  if (!reader.ReadHead(&response)) {
    // Interim heads are skipped; what is returned is a final answer.
    FUZZ_CHECK(
        response.status_code == 101 || (response.status_code >= 200 && response.status_code <= 999),
        stream);
    (void)reader.ReadBody(method, &response);
  }
  FUZZ_CHECK(response.body.size() <= http::kMaxResponseBody, stream);
  // Memory stays bounded whatever the framing: what was consumed is dropped.
  FUZZ_CHECK(reader.peak_buffer() <= 2 * (http::kMaxResponseBody + http::kMaxResponseHead), stream);
  FUZZ_CHECK(pos <= http::kMaxResponseBytes, stream);
  return 0;
}
