/*
 * Converts between bytes and base64 text, four characters for three bytes. StdDecode holds the
 * position and the output; DecodeQuantum advances the one and appends to the other, group by
 * group, until the text ends or a group fails. Encoding takes whole groups of three bytes first
 * and then pads the one or two left over.
 */
#include "platform/base64.h"

#include <array>

namespace platform::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kInvalid = 0xFF;

constexpr std::array<unsigned char, 256> MakeDecodeMap() {
  std::array<unsigned char, 256> map{};
  // Zero is the value of 'A', so unused entries need a marker outside 0 to 63.
  for (auto& v : map) v = kInvalid;
  for (int i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = i;
  return map;
}
constexpr std::array<unsigned char, 256> kDecodeMap = MakeDecodeMap();

error CorruptInput(size_t offset) {
  return error::New("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsNewline(char c) { return c == '\n' || c == '\r'; }

// Decodes one group of up to four characters starting at `*si`, appending
// its bytes to `out`. Padding ends the input: only CR/LF may follow it.
error DecodeQuantum(std::string_view src, size_t* si, std::string* out) {
  unsigned char dbuf[4] = {0, 0, 0, 0};
  int dlen = 4;
  error trailing;
  for (int j = 0; j < 4; ++j) {
    if (*si == src.size()) {
      if (j == 0) return nullptr;
      // "QUJDRA" ends at position 6 with j = 2, which gives 4, the start of the group. Skipped
      // line breaks count in the position but not in j.
      return CorruptInput(*si - j);
    }
    char in = src[(*si)++];
    unsigned char v = kDecodeMap[static_cast<unsigned char>(in)];
    if (v != kInvalid) {
      dbuf[j] = v;
      continue;
    }
    if (IsNewline(in)) {
      // Undoes the loop's step, so a line break takes no place in the group.
      --j;
      continue;
    }
    if (in != '=') return CorruptInput(*si - 1);
    if (j < 2) return CorruptInput(*si - 1);  // padding too early
    if (j == 2) {
      // "==" is needed; the first '=' has been read.
      while (*si < src.size() && IsNewline(src[*si])) ++*si;
      if (*si == src.size()) return CorruptInput(src.size());
      if (src[*si] != '=') return CorruptInput(*si - 1);
      ++*si;
    }
    while (*si < src.size() && IsNewline(src[*si])) ++*si;
    // The error is kept and not returned at once, so the bytes of this padded group still reach
    // the output.
    if (*si < src.size()) trailing = CorruptInput(*si);
    dlen = j;
    break;
  }
  unsigned val = dbuf[0] << 18 | dbuf[1] << 12 | dbuf[2] << 6 | dbuf[3];
  const char bytes[3] = {static_cast<char>(val >> 16), static_cast<char>(val >> 8),
                         static_cast<char>(val)};
  // Two, three or four characters give one, two or three bytes. "QUI=" has dlen 3 and val
  // 0x414200, so only 0x41 and 0x42 are appended.
  out->append(bytes, dlen - 1);
  return trailing;
}

}  // namespace

Result<std::string> StdDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  size_t si = 0;
  while (si < text.size()) {
    if (error err = DecodeQuantum(text, &si, &out)) return {out, err};
  }
  return {out, nullptr};
}

std::string StdEncode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The casts keep bytes above 0x7F from being sign-extended into the other bits of val.
    unsigned val = static_cast<unsigned char>(data[i]) << 16 |
                   static_cast<unsigned char>(data[i + 1]) << 8 |
                   static_cast<unsigned char>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(val >> shift) & 0x3F]);
  }
  size_t rest = data.size() - i;
  if (rest == 0) return out;
  unsigned val = static_cast<unsigned char>(data[i]) << 16;
  if (rest == 2) val |= static_cast<unsigned char>(data[i + 1]) << 8;
  // One byte left gives two characters and "==". For "A", val is 0x410000 and both six-bit parts
  // are 16, hence "QQ==".
  out.push_back(kAlphabet[(val >> 18) & 0x3F]);
  out.push_back(kAlphabet[(val >> 12) & 0x3F]);
  out.push_back(rest == 2 ? kAlphabet[(val >> 6) & 0x3F] : '=');
  out.push_back('=');
  return out;
}

}  // namespace platform::base64
