// Base64 text from the service and from the command line.
#include <string_view>

#include "fuzz/support.h"
#include "platform/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [decoded, err] = platform::base64::StdDecode(text);
  // Whatever decodes comes back from its own encoding unchanged.
  if (!err) {
    auto [again, again_err] = platform::base64::StdDecode(platform::base64::StdEncode(decoded));
    FUZZ_CHECK(!again_err && again == decoded, text);
  }
  // Any bytes survive an encoding round trip.
  auto [back, back_err] = platform::base64::StdDecode(platform::base64::StdEncode(text));
  FUZZ_CHECK(!back_err && back == text, text);
  return 0;
}
