// The JSON reader and writer: generic documents and records decoded the
// way service answers are.
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "platform/json.h"
#include "vx/decode.h"
#include "vx/key.h"
#include "vx/locker.h"
#include "vx/policy.h"

namespace {

// A record decoded from the input and written reads back as the same
// record: written again, the text is unchanged. (The first write is not the
// reference: "resources": null reads as an empty list, so it writes [].)
template <class T>
std::string WriteDecoded(std::string_view text, const char* name, bool* ok) {
  T record;
  *ok = false;
  if (vx::DecodeJSON(text, name, &record)) return "";
  auto [written, err] = platform::json::Marshal(record.ToJSON());
  *ok = !err;  // NaN and infinities do not write
  return written;
}

template <class T>
void RecordRoundTrip(std::string_view text, const char* name) {
  bool ok = false;
  std::string first = WriteDecoded<T>(text, name, &ok);
  if (!ok) return;
  std::string second = WriteDecoded<T>(first, name, &ok);
  FUZZ_CHECK(ok, first);
  std::string third = WriteDecoded<T>(second, name, &ok);
  FUZZ_CHECK(ok && third == second, second + "\n=> " + third);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [doc, err] = platform::json::Parse(text);
  if (!err) {
    // A parsed document's text parses to an equal document, and writes the same.
    auto [written, write_err] = platform::json::Marshal(doc);
    FUZZ_CHECK(!write_err, text);
    auto [again, again_err] = platform::json::Parse(written);
    FUZZ_CHECK(!again_err, written);
    auto [rewritten, rewrite_err] = platform::json::Marshal(again);
    FUZZ_CHECK(!rewrite_err && rewritten == written, written + "\n=> " + rewritten);
    auto [indented, indent_err] = platform::json::MarshalIndent(doc, "", "  ");
    FUZZ_CHECK(!indent_err, text);
    auto [from_indented, from_err] = platform::json::Parse(indented);
    FUZZ_CHECK(!from_err && platform::json::Marshal(from_indented).first == written, indented);
  }
  RecordRoundTrip<vx::Keys>(text, "Keys");
  RecordRoundTrip<vx::Policies>(text, "Policies");
  vx::LockerKeyResponse locker_key;
  (void)vx::DecodeJSON(text, "LockerKeyResponse", &locker_key);
  vx::LockerMetadata locker;
  (void)vx::DecodeJSON(text, "LockerMetadata", &locker);
  return 0;
}
