// Instance IDs from the command line and the environment.
#include <cctype>
#include <string>

#include "fuzz/support.h"
#include "platform/uuid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  bool valid = platform::IsValidUUID(text);
  if (!valid) return 0;
  // Every accepted spelling holds exactly 32 hex digits and is at most 45 bytes long.
  size_t digits = 0;
  std::string rest = text.starts_with("urn:uuid:") ? text.substr(9) : text;
  for (char c : rest) digits += std::isxdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  FUZZ_CHECK(digits == 32 && text.size() <= 45, text);
  // Case does not matter.
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FUZZ_CHECK(platform::IsValidUUID(text.starts_with("urn:uuid:") ? "urn:uuid:" + rest : rest),
             text);
  return 0;
}
