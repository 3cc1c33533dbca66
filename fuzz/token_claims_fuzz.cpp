// Claims read from stored access tokens (never verified, so any text).
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "meridex/configuration/core_config/token_info.h"
#include "platform/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)core_config::NewIAMTokenInfo(text);
  (void)core_config::NewUAATokenInfo(text);
  // The same bytes as the payload of a well-formed token, so the claims
  // reader sees them as JSON and not only as a broken token.
  std::string payload = platform::base64::StdEncode(text);
  while (!payload.empty() && payload.back() == '=') payload.pop_back();
  for (char& c : payload) c = c == '+' ? '-' : c == '/' ? '_' : c;
  std::string token = "Bearer eyJhbGciOiJub25lIn0." + payload + ".c2ln";
  auto iam = core_config::NewIAMTokenInfo(token);
  auto again = core_config::NewIAMTokenInfo(token);
  FUZZ_CHECK(iam == again, text);
  (void)core_config::NewUAATokenInfo(token);
  return 0;
}
