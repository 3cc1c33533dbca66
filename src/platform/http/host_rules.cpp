/*
 * Decides from text alone, with no name lookup, whether a host is loopback, and whether a header
 * may be sent. IsLoopback compares the name first, then tries ParseIPv4 and last ParseIPv6, each
 * of which accepts a text only if all of it fits the form. The parsers write the address bytes in
 * network order, so the range checks are plain byte compares. CheckHeader stops at the first name
 * or value it refuses.
 */
#include "platform/http/host_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/http/token.h"
#include "platform/strconv.h"

namespace platform::http {
namespace {

// A dotted-quad IPv4 address (four decimal parts of at most 255, no
// leading zeros) into `out`.
bool ParseIPv4(std::string_view text, uint8_t out[4]) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return false;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    int value = 0;
    // Takes up to four digits so that a part such as "1270" is seen as too long, while value stays
    // at most 9999.
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    out[part] = static_cast<uint8_t>(value);
    text.remove_prefix(digits);
  }
  return text.empty();
}

// An IPv6 address in any of its text forms (with "::" and an IPv4 tail)
// into `out`.
bool ParseIPv6(std::string_view text, uint8_t out[16]) {
  uint8_t bytes[16] = {};
  int n = 0;
  // Byte index where "::" stood, or -1 while none was seen. A second one is refused, as the zeros
  // could then be split in more than one way.
  int gap = -1;
  if (text.starts_with("::")) {
    gap = 0;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    if (n == 16) return false;
    // An IPv4 tail fills the last four bytes.
    if (text.find('.') != std::string_view::npos && text.find(':') == std::string_view::npos) {
      if (n > 12 || !ParseIPv4(text, bytes + n)) return false;
      n += 4;
      break;
    }
    size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits]))) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[digits])));
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      if (++digits > 4) return false;
    }
    if (digits == 0) return false;
    bytes[n++] = static_cast<uint8_t>(value >> 8);
    bytes[n++] = static_cast<uint8_t>(value);
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':') return false;
    text.remove_prefix(1);
    if (!text.empty() && text[0] == ':') {
      if (gap >= 0) return false;
      gap = n;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return false;
    }
  }
  if (gap < 0 && n != 16) return false;
  // Sixteen bytes written out leave no room for "::", which has to stand for at least one group
  // here.
  if (gap >= 0 && n == 16) return false;
  int tail = n - (gap < 0 ? n : gap);
  std::fill(out, out + 16, 0);
  std::copy(bytes, bytes + (n - tail), out);
  std::copy(bytes + (n - tail), bytes + n, out + 16 - tail);
  return true;
}

}  // namespace

error CheckHeader(const Header& header) {
  for (const auto& [name, values] : header) {
    if (!IsToken(name)) return error::New("net/http: invalid header field name " + Quote(name));
    for (const std::string& value : values) {
      for (unsigned char c : value) {
        // c is unsigned, so bytes from 0x80 up pass, and a tab is the one control byte let
        // through.
        if ((c < ' ' && c != '\t') || c == 0x7f) {
          return error::New("net/http: invalid header field value for " + Quote(name));
        }
      }
    }
  }
  return nullptr;
}

bool IsLoopback(const std::string& hostname) {
  std::string lower = hostname;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "localhost") return true;
  uint8_t v4[4];
  if (ParseIPv4(hostname, v4)) return v4[0] == 127;
  std::string_view address = hostname;
  address = address.substr(0, address.find('%'));  // a zone names the interface only
  uint8_t v6[16];
  if (!ParseIPv6(address, v6)) return false;
  static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(v6, v6 + 16, kLoopback)) return true;
  return std::equal(v6, v6 + 12, kMapped) && v6[12] == 127;
}

}  // namespace platform::http
