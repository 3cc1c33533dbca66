/*
 * Parses integers, booleans and floating-point numbers from text, and formats numbers and quoted
 * strings, with fixed wording for errors. Parsers check the grammar themselves before converting,
 * and report a failure as a value paired with an error that quotes the input. The float formatters
 * share one step that finds the shortest digits and the point position, then pick a plain or an
 * exponent layout by the size of the number. Quoting decodes UTF-8 one character at a time, and
 * invalid bytes are shown as hex.
 */
#include "platform/strconv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/utf8.h"

namespace platform {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

void AppendHexByte(std::string* out, unsigned char b) {
  *out += "\\x";
  out->push_back(kLowerHex[b >> 4]);
  out->push_back(kLowerHex[b & 0xF]);
}

// One character inside quotes: the quote itself and backslash get a
// backslash, printable characters stay, the rest become escapes.
void AppendEscapedRune(std::string* out, char32_t r, char quote) {
  // This comes before the printable test, which would let the quote and backslash through bare.
  // The other kind of quote needs no backslash and stays as it is.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(r));
    return;
  }
  if (utf8::IsPrint(r)) {
    utf8::AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      *out += "\\a";
      return;
    case '\b':
      *out += "\\b";
      return;
    case '\f':
      *out += "\\f";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\v':
      *out += "\\v";
      return;
  }
  // Controls without a short escape are below 0x80, so two hex digits are enough.
  if (r < ' ' || r == 0x7F) return AppendHexByte(out, static_cast<unsigned char>(r));
  int digits = r < 0x10000 ? 4 : 8;
  *out += r < 0x10000 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kLowerHex[(r >> shift) & 0xF]);
  }
}

// Builds messages such as: strconv.ParseInt: parsing "x1": invalid syntax. The input is quoted, so
// control characters in it stay visible.
error NumError(std::string_view func, std::string_view input, std::string_view reason) {
  return error::New("strconv." + std::string(func) + ": parsing " + Quote(input) + ": " +
                    std::string(reason));
}

// Setting bit 0x20 lowers ASCII letters but also changes some other characters, such as '[' to
// '{', so results are meaningful only when compared with letters.
char Lower(char c) { return static_cast<char>(c | 0x20); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Underscores may only separate digits (a base prefix counts as a digit).
bool UnderscoreOK(std::string_view s) {
  // Remembers the kind of the last character: '^' for the start, '0' for a digit or base prefix,
  // '_' for an underscore, '!' for anything else.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]) || (hex && Lower(s[i]) >= 'a' && Lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    // An underscore was followed by something other than a digit, as in "1_.5".
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class ParseStatus { kOk, kSyntax, kRange };

// Unsigned magnitude of `s` (no sign). Overflow is reported as soon as it
// happens, even when a later byte would be a syntax error.
ParseStatus ParseMagnitude(std::string_view s, int base, int bit_size, uint64_t* out) {
  // An empty text, or a sign with nothing after it, is a syntax error.
  if (s.empty()) return ParseStatus::kSyntax;
  // The underscore check at the end needs the text with its base prefix, which is cut from `s`
  // below.
  const std::string_view s0 = s;
  const bool base0 = base == 0;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      // A prefix counts only with something after it. "0x" alone falls to the octal branch, where
      // the x is refused as a digit.
      if (s.size() >= 3 && Lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        // For a plain "0" nothing is left after this, and the loop leaves n at zero.
        s.remove_prefix(1);
      }
    }
  }
  const uint64_t max_val =
      bit_size >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bit_size) - 1;
  // The smallest n for which n * base no longer fits in 64 bits; for base 10 it is
  // 1844674407370955162.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    int d;
    // Underscores are accepted only when the base is taken from the text; with a fixed base they
    // are syntax errors.
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (IsDigit(c)) {
      d = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = Lower(c) - 'a' + 10;
    } else {
      return ParseStatus::kSyntax;
    }
    if (d >= base) return ParseStatus::kSyntax;
    if (n >= cutoff) return ParseStatus::kRange;
    n *= base;
    uint64_t n1 = n + d;
    // The sum can still wrap: 18446744073709551610 + 6 gives 0, which is less than n. Narrower
    // sizes are caught by max_val, 255 for 8 bits.
    if (n1 < n || n1 > max_val) return ParseStatus::kRange;
    n = n1;
  }
  if (underscores && !UnderscoreOK(s0)) return ParseStatus::kSyntax;
  *out = n;
  return ParseStatus::kOk;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // The range test keeps Lower away from characters that are not letters, so '[' and '{' stay
    // different.
    if (x >= 'A' && x <= 'Z') x = Lower(x);
    if (y >= 'A' && y <= 'Z') y = Lower(y);
    if (x != y) return false;
  }
  return true;
}

// Infinity and NaN words: an optional sign before "inf"/"infinity", none
// before "nan", any case.
bool ParseSpecial(std::string_view s, double* out) {
  if (EqualFoldASCII(s, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (EqualFoldASCII(s, "inf") || EqualFoldASCII(s, "infinity")) {
    *out = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

// Whether `s` is a whole decimal or hexadecimal floating-point literal:
// [+-]digits[.digits][e[+-]digits], hex with a mandatory p exponent,
// underscores only between digits.
bool IsFloatLiteral(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int base = 10;
  char exp_char = 'e';
  bool underscores = false;
  if (i + 2 < s.size() && s[i] == '0' && Lower(s[i + 1]) == 'x') {
    base = 16;
    exp_char = 'p';
    i += 2;
  }
  bool saw_dot = false, saw_digits = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.') {
      // A second point ends the scan, and the leftover text fails the full-length check below.
      if (saw_dot) break;
      saw_dot = true;
    } else if (IsDigit(c) || (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw_digits = true;
    } else {
      break;
    }
  }
  // At least one digit is needed before the exponent, but on either side of the point: "5." and
  // ".5" pass, "." does not.
  if (!saw_digits) return false;
  if (i < s.size() && Lower(s[i]) == exp_char) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The exponent must begin with a digit, so "1e", "1e+" and "1e_5" are refused.
    if (i >= s.size() || !IsDigit(s[i])) return false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') underscores = true;
    }
  } else if (base == 16) {
    return false;
  }
  if (i != s.size()) return false;
  return !underscores || UnderscoreOK(s);
}

// The shortest digits that read back as |v|, with the decimal point
// position: |v| = 0.digits × 10^point.
struct ShortestDigits {
  std::string digits;
  int point;
};

ShortestDigits Shortest(double v) {
  char buf[64];
  // With no precision given, to_chars yields the fewest digits that read back exactly. At most 17
  // digits, a point and an exponent easily fit the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view text(buf, res.ptr - buf);
  size_t e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // Scientific form has one digit before the point, while `point` counts from in front of the
  // first digit: 1.5e+00 gives digits 15 and point 1.
  out.point = exponent + 1;
  return out;
}

std::string SpecialText(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

std::string LayoutPlain(const ShortestDigits& d, bool negative) {
  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.point > 0) {
    // Zeros fill the places past the last digit: digits 15 with point 4 give 1500.
    for (int i = 0; i < d.point; ++i) out.push_back(i < n ? d.digits[i] : '0');
  } else {
    out.push_back('0');
  }
  if (n > d.point) {
    out.push_back('.');
    // A negative start supplies the zeros after the point: 0.05 has digits 5 and point -1, so
    // index -1 writes 0 and index 0 writes 5.
    for (int i = d.point; i < n; ++i) out.push_back(i < 0 ? '0' : d.digits[i]);
  }
  return out;
}

std::string LayoutExponent(const ShortestDigits& d, bool negative) {
  std::string out = negative ? "-" : "";
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  int exp = d.digits == "0" ? 0 : d.point - 1;
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  exp = std::abs(exp);
  // The exponent has at least two digits, as in 1e+06.
  if (exp < 10) out.push_back('0');
  out += std::to_string(exp);
  return out;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    // A size of 1 marks an undecodable byte, shown as \xff for example; a real U+FFFD is longer
    // and is handled as a character.
    if (d.size == 1 && d.rune == utf8::kRuneError) {
      AppendHexByte(&out, static_cast<unsigned char>(s[0]));
    } else {
      AppendEscapedRune(&out, d.rune, '"');
    }
    s.remove_prefix(d.size);
  }
  out.push_back('"');
  return out;
}

std::string QuoteRune(char32_t r) {
  // Surrogates and values beyond Unicode have no UTF-8 form, so U+FFFD stands in for them.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = utf8::kRuneError;
  std::string out = "'";
  AppendEscapedRune(&out, r, '\'');
  out.push_back('\'');
  return out;
}

// Uses back quotes when the whole text can be shown raw and otherwise falls back to Quote. Nothing
// can be escaped inside back quotes, so one unsuitable character decides for the entire string.
std::string QuoteBackquoted(std::string_view s) {
  for (std::string_view rest = s; !rest.empty();) {
    utf8::Decoded d = utf8::DecodeRune(rest);
    rest.remove_prefix(d.size);
    if (d.size > 1) {
      // A byte-order mark is invisible, so it would hide inside back quotes.
      if (d.rune == 0xFEFF) return Quote(s);
      continue;
    }
    // Every character here is a single byte, so kRuneError means invalid UTF-8. Tab is the one
    // control allowed to stay raw.
    if (d.rune == utf8::kRuneError || (d.rune < ' ' && d.rune != '\t') || d.rune == '`' ||
        d.rune == 0x7F) {
      return Quote(s);
    }
  }
  return "`" + std::string(s) + "`";
}

Result<int64_t> ParseInt(std::string_view s, int base, int bit_size) {
  // A size of 0 means 64 bits.
  if (bit_size == 0) bit_size = 64;
  std::string_view magnitude = s;
  bool negative = false;
  if (!magnitude.empty() && (magnitude[0] == '+' || magnitude[0] == '-')) {
    negative = magnitude[0] == '-';
    magnitude.remove_prefix(1);
  }
  uint64_t un = 0;
  ParseStatus status = ParseMagnitude(magnitude, base, bit_size, &un);
  if (status == ParseStatus::kSyntax) return {0, NumError("ParseInt", s, "invalid syntax")};
  // The magnitude of the lowest value, 128 for 8 bits: positive numbers must stay below it,
  // negative ones may reach it. An out-of-range result is clamped to the nearest limit, 127 or
  // -128.
  const uint64_t cutoff = uint64_t{1} << (bit_size - 1);
  if (!negative && (status == ParseStatus::kRange || un >= cutoff)) {
    return {static_cast<int64_t>(cutoff - 1), NumError("ParseInt", s, "value out of range")};
  }
  if (negative && (status == ParseStatus::kRange || un > cutoff)) {
    // Negating cutoff - 1 and then subtracting 1 reaches the minimum without overflowing int64_t.
    return {-static_cast<int64_t>(cutoff - 1) - 1, NumError("ParseInt", s, "value out of range")};
  }
  // The negation is done in unsigned arithmetic, where it wraps cleanly even for a magnitude of
  // 2^63.
  return {negative ? static_cast<int64_t>(0 - un) : static_cast<int64_t>(un), nullptr};
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    return {true, nullptr};
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return {false, nullptr};
  }
  return {false, NumError("ParseBool", s, "invalid syntax")};
}

Result<double> ParseFloat(std::string_view s, int bit_size) {
  double special;
  // Spelled-out infinities return here without an error, so the infinity test at the end sees only
  // numbers that overflowed.
  if (ParseSpecial(s, &special)) return {special, nullptr};
  // The full check is needed because strtod is not asked where it stopped and would accept
  // trailing text.
  if (!IsFloatLiteral(s)) return {0, NumError("ParseFloat", s, "invalid syntax")};
  std::string clean;
  for (char c : s) {
    if (c != '_') clean.push_back(c);
  }
  // strtod rounds correctly and reads the hexadecimal form; only overflow
  // counts as out of range, underflow quietly gives zero.
  double v = std::strtod(clean.c_str(), nullptr);
  if (bit_size == 32) {
    // The size is tested before the cast, since converting a double beyond float's range is
    // undefined. Too large a value becomes an infinity of the same sign and is reported below.
    v = std::fabs(v) > std::numeric_limits<float>::max() ? std::copysign(HUGE_VAL, v)
                                                         : static_cast<float>(v);
  }
  if (std::isinf(v)) return {v, NumError("ParseFloat", s, "value out of range")};
  return {v, nullptr};
}

std::string FormatFloatPlain(double v) {
  if (!std::isfinite(v)) return SpecialText(v);
  // The sign is taken from signbit because a comparison with zero would lose it for -0.0.
  return LayoutPlain(Shortest(v), std::signbit(v));
}

std::string FormatFloatG(double v) {
  if (!std::isfinite(v)) return SpecialText(v);
  ShortestDigits d = Shortest(v);
  int exp = d.digits == "0" ? 0 : d.point - 1;
  // Exponents from -4 to 5 use the plain layout: 100000 stays as it is, while 1000000 becomes
  // 1e+06 and 0.00001 becomes 1e-05.
  if (exp < -4 || exp >= 6) return LayoutExponent(d, std::signbit(v));
  return LayoutPlain(d, std::signbit(v));
}

std::string FormatFloatJSON(double v) {
  if (!std::isfinite(v)) return SpecialText(v);
  double abs = std::fabs(v);
  // Zero lies below the lower bound but is written plainly, as 0 or -0.
  if (abs == 0 || (abs >= 1e-6 && abs < 1e21)) return LayoutPlain(Shortest(v), std::signbit(v));
  std::string out = LayoutExponent(Shortest(v), std::signbit(v));
  // A one-digit negative exponent loses its leading zero: 1e-07 -> 1e-7.
  size_t n = out.size();
  // The test matches exactly two exponent digits with a leading zero, so 1e-10 is left alone.
  if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
    out.erase(n - 2, 1);
  }
  return out;
}

std::string FormatInt(int64_t v) { return std::to_string(v); }

}  // namespace platform
