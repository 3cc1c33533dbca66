// URLs from the configuration, the environment and the service.
#include <string_view>

#include "fuzz/support.h"
#include "platform/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [url, err] = platform::ParseURL(text);
  if (!err) {
    // A parsed URL's text form parses again, to the same text.
    std::string once = url.String();
    auto [again, again_err] = platform::ParseURL(once);
    FUZZ_CHECK(!again_err, std::string(text) + "\n=> " + once + "\n" +
                               (again_err ? again_err.Error() : ""));
    FUZZ_CHECK(again.String() == once, std::string(text) + "\n=> " + once);
    (void)url.EscapedPath();
    (void)url.ResolveReference(again).String();
  }
  platform::Values values = platform::ParseQuery(text);
  std::string encoded = platform::EncodeValues(values);
  // An encoded query reads back as the same values.
  FUZZ_CHECK(platform::ParseQuery(encoded) == values, text);
  (void)platform::PathEscape(text);
  (void)platform::QueryEscape(text);
  return 0;
}
