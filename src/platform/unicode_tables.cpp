/*
 * Answers character questions from generated tables. One lookup yields a packed property value
 * that holds width, graphic flag, pictographic flag and grapheme class; case mappings sit in a
 * separate sorted table. Grapheme breaking combines the properties of two neighbouring characters
 * with a small state that the caller carries from pair to pair.
 */
#include <algorithm>

#include "platform/unicode_tables.h"

namespace platform::unicode::tables {
namespace {

#include "platform/unicode_tables.inc"

// The values must agree with the class numbers stored in the table, because grapheme() casts the
// upper bits directly.
enum Grapheme {
  kOther,
  kCR,
  kLF,
  kControl,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLV,
  kLVT,
};

unsigned props(char32_t c) {
  if (c > 0x10FFFF) return 0;
  // Two-step lookup: the block number selects a stored block, which code point ranges with equal
  // properties can share, and the remainder selects the entry in it.
  return kBlocks[kBlockOf[c / kBlockSize] * kBlockSize + c % kBlockSize];
}

// Bits 0 and 1 hold the width, bit 2 the graphic flag, bit 3 the pictographic flag, and the class
// starts at bit 4.
int grapheme(unsigned p) { return static_cast<int>(p >> 4); }
bool pictographic(unsigned p) { return (p & 8) != 0; }

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// What the grapheme rules remember of the text before `c`.
enum State : std::int32_t {
  kStarted = 1,  // the bits below describe `previous`
  kInPictographic = 2,  // previous ends Extended_Pictographic Extend*
  kAfterPictographicZWJ = 4,  // previous is a ZWJ after such a run
  kOddRegional = 8,  // previous ends an odd run of regional indicators
};

std::int32_t stateOf(unsigned p) {
  std::int32_t s = kStarted;
  if (pictographic(p)) s |= kInPictographic;
  if (grapheme(p) == kRegionalIndicator) s |= kOddRegional;
  return s;
}

// The first matching rule wins, so the order matters: CR LF must be kept together before the
// control rules split around either of them.
bool breaks(unsigned p, unsigned q, std::int32_t s) {
  int a = grapheme(p);
  int b = grapheme(q);
  if (a == kCR && b == kLF) return false;
  if (a == kCR || a == kLF || a == kControl) return true;
  if (b == kCR || b == kLF || b == kControl) return true;
  if (a == kL && (b == kL || b == kV || b == kLV || b == kLVT)) return false;
  if ((a == kLV || a == kV) && (b == kV || b == kT)) return false;
  if ((a == kLVT || a == kT) && b == kT) return false;
  if (b == kExtend || b == kZWJ || b == kSpacingMark) return false;
  if (a == kPrepend) return false;
  if (a == kZWJ && (s & kAfterPictographicZWJ) && pictographic(q)) return false;
  if (a == kRegionalIndicator && b == kRegionalIndicator && (s & kOddRegional)) return false;
  return true;
}

}  // namespace

std::ptrdiff_t Decode(const unsigned char* s, std::ptrdiff_t n, char32_t* c) {
  if (n <= 0) return 0;
  unsigned char b0 = s[0];
  if (b0 < 0x80) {
    *c = b0;
    return 1;
  }
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only values past U+10FFFF.
  if (b0 < 0xC2 || b0 > 0xF4) return -1;
  if (b0 < 0xE0) {
    if (n < 2 || !continuation(s[1])) return -1;
    *c = static_cast<char32_t>((b0 & 0x1F) << 6 | (s[1] & 0x3F));
    return 2;
  }
  if (b0 < 0xF0) {
    if (n < 3 || !continuation(s[1]) || !continuation(s[2])) return -1;
    if (b0 == 0xED && s[1] > 0x9F) return -1;  // surrogates
    char32_t v = static_cast<char32_t>((b0 & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
    if (v < 0x800) return -1;
    *c = v;
    return 3;
  }
  if (n < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3])) return -1;
  // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one above 0x8F would
  // pass U+10FFFF.
  if ((b0 == 0xF0 && s[1] < 0x90) || (b0 == 0xF4 && s[1] > 0x8F)) return -1;
  *c = static_cast<char32_t>((b0 & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 |
                             (s[3] & 0x3F));
  return 4;
}

int CharWidth(char32_t c) { return static_cast<int>(props(c) & 3); }

bool IsGraphic(char32_t c) { return (props(c) & 4) != 0; }

namespace {

// Binary search, so the rows must be sorted by their first column. A row holds the code point, its
// lower case and its upper case.
const char32_t* caseEntry(char32_t c) {
  const auto* end = kCase + kCases;
  const auto* found =
      std::lower_bound(kCase, end, c, [](const char32_t(&e)[3], char32_t v) { return e[0] < v; });
  return found != end && (*found)[0] == c ? *found : nullptr;
}

}  // namespace

char32_t ToLower(char32_t c) {
  const char32_t* e = caseEntry(c);
  return e ? e[1] : c;
}

char32_t ToUpper(char32_t c) {
  const char32_t* e = caseEntry(c);
  return e ? e[2] : c;
}

bool GraphemeBreak(char32_t previous, char32_t c, std::int32_t* state) {
  unsigned p = props(previous);
  unsigned q = props(c);
  // A zero state has no kStarted bit, so the first call derives the state from `previous` alone.
  std::int32_t s = (*state & kStarted) ? *state : stateOf(p);
  bool result = breaks(p, q, s);
  std::int32_t next = kStarted;
  int b = grapheme(q);
  if (pictographic(q) || ((s & kInPictographic) && b == kExtend)) next |= kInPictographic;
  if ((s & kInPictographic) && b == kZWJ) next |= kAfterPictographicZWJ;
  // The flag alternates along a run of regional indicators: with A B C D, it is set at A, clear at
  // B and set at C, so the text breaks only between B and C.
  if (b == kRegionalIndicator && !((s & kOddRegional) && grapheme(p) == kRegionalIndicator)) {
    next |= kOddRegional;
  }
  *state = next;
  return result;
}

}  // namespace platform::unicode::tables
