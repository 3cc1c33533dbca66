/*
 * Works out where a request goes: the normalised host, port, TLS peer name and environment proxy,
 * and checks the request's headers. Hosts are handled as text and no name is looked up. Two IPv4
 * readers do different jobs: the strict one decides whether text is an address, and the loose one
 * is used only to rewrite short or numeric forms as dotted quads. ProxyFromEnvironment ties the
 * rules together: it normalises the host first, then tests for loopback, then NO_PROXY, and only
 * then parses the proxy's own URL. Failures come back as error values.
 */
#include "platform/http/host_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/base64.h"
#include "platform/http/token.h"
#include "platform/os.h"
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
    // The digit cap of four stops a long run before `value` can overflow, yet still lets a fourth
    // digit be seen and refused below.
    size_t digits = 0;
    int value = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    // Leading zeros are refused because other readers take them as octal: "010" fails here, while
    // ParseLooseIPv4 reads it as 8.
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    // Parts are stored as they are read, so after a false return `out` may be partly written.
    out[part] = static_cast<uint8_t>(value);
    text.remove_prefix(digits);
  }
  return text.empty();
}

// An IPv6 address in any of its text forms (with "::" and an IPv4 tail)
// into `out`.
bool ParseIPv6(std::string_view text, uint8_t out[16]) {
  // Groups are packed from the left into `bytes`, and `gap` remembers the byte offset where "::"
  // stood, or -1 if there was none. `out` is written only on success.
  uint8_t bytes[16] = {};
  int n = 0;
  int gap = -1;
  if (text.starts_with("::")) {
    gap = 0;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    // Keeps the writes below inside the 16 bytes when the text has too many groups.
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
      // A group has at most four hex digits, so `value` always fits the two bytes it is split
      // into.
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
      // A second "::" would leave the length of each gap ambiguous.
      if (gap >= 0) return false;
      gap = n;
      text.remove_prefix(1);
    } else if (text.empty()) {
      // A single colon at the end has no group after it; "1::" is accepted because its second
      // colon was taken as the gap.
      return false;
    }
  }
  // Without "::" all 16 bytes must be given; with it at least one group must be left for the zeros
  // to fill.
  if (gap < 0 && n != 16) return false;
  if (gap >= 0 && n == 16) return false;
  // `tail` counts the bytes written after the gap, which move to the end of `out`. For "fe80::1",
  // n is 4 and gap is 2, so two bytes stay in front, two go last and the twelve between are zero.
  int tail = n - (gap < 0 ? n : gap);
  std::fill(out, out + 16, 0);
  std::copy(bytes, bytes + (n - tail), out);
  std::copy(bytes + (n - tail), bytes + n, out + 16 - tail);
  return true;
}

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7f
  // can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An IPv4 address in any form the C library's resolver takes as one: one
// to four parts, each decimal, octal (leading 0) or hex (0x), the last one
// filling the remaining bytes ("127.1", "0x7f000001"). Not a match when any
// part is not a number or a value does not fit.
bool ParseLooseIPv4(std::string_view text, uint8_t out[4]) {
  uint32_t parts[4];
  int n = 0;
  while (true) {
    // Refuses a fifth part, empty text and a trailing dot, since each pass needs a part to read.
    if (n == 4 || text.empty()) return false;
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0' && text[1] != '.') {
      // The leading 0 is not removed, so it counts as a digit; "08" fails because 8 is not an
      // octal digit.
      base = 8;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] != '.') {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[digits])));
      int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99);
      if (d >= base) return false;
      value = value * base + d;
      // Checked after each digit, so the 64-bit `value` cannot wrap however long the part is.
      if (value > 0xffffffffu) return false;
      ++digits;
    }
    if (digits == 0 && base != 8) return false;
    parts[n++] = static_cast<uint32_t>(value);
    text.remove_prefix(digits);
    if (text.empty()) break;
    text.remove_prefix(1);  // the dot
  }
  uint32_t address = 0;
  // Every part but the last is one byte, placed from the top. "127.1" gives 127 << 24 | 1, which
  // is 127.0.0.1.
  for (int i = 0; i < n - 1; ++i) {
    if (parts[i] > 255) return false;
    address |= parts[i] << (24 - 8 * i);
  }
  uint32_t last = parts[n - 1];
  // With n parts the last one has 5 - n bytes to fill: 24 bits for two parts, 8 for four. A single
  // part skips the test, as it already fits 32 bits and a shift by 32 would be undefined.
  if (n > 1 && last >> (8 * (5 - n)) != 0) return false;
  address |= last;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  return true;
}

// Whether `hostname` lies in the IPv4 network "a.b.c.d/bits".
bool InNetwork(const std::string& network, const std::string& hostname) {
  size_t slash = network.find('/');
  uint8_t net[4], host[4];
  // Both sides must be strict dotted quads, so a DNS name or an IPv6 host is never in a network.
  if (!ParseIPv4(std::string_view(network).substr(0, slash), net) || !ParseIPv4(hostname, host)) {
    return false;
  }
  int bits = 32;
  if (slash != std::string::npos) {
    std::string_view text = std::string_view(network).substr(slash + 1);
    // At most two digits, all checked, means std::stoi cannot throw.
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    bits = std::stoi(std::string(text));
  }
  if (bits > 32) return false;
  uint32_t a = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    a = a << 8 | net[i];
    b = b << 8 | host[i];
  }
  uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (a & mask) == (b & mask);
}

// An empty variable counts as unset, so the search moves on to the next name.
std::string FirstEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = Getenv(name);
    if (!value.empty()) return value;
  }
  return "";
}

// The host name and the port of a host[:port] as a URL holds it.
std::string HostnameOf(const std::string& host) {
  if (!host.empty() && host[0] == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.rfind(':'));
}

std::string PortTextOf(const std::string& host) {
  size_t colon = host.rfind(':');
  size_t bracket = host.rfind(']');
  // A last colon before the closing bracket belongs to the IPv6 address: "[::1]" has no port,
  // "[::1]:8080" has "8080".
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return "";
  return host.substr(colon + 1);
}

// An empty port, as in "host:", takes the fallback. Text that is not one to five digits becomes 0
// and fails the range check, and the length limit keeps std::stoi from overflowing.
Result<int> PortOf(const std::string& host, int fallback) {
  std::string text = PortTextOf(host);
  if (text.empty()) return {fallback, nullptr};
  bool digits = text.size() <= 5 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  int port = digits ? std::stoi(text) : 0;
  if (port < 1 || port > 65535) {
    return {0, error::New("dial tcp: address " + text + ": invalid port")};
  }
  return {port, nullptr};
}

}  // namespace

std::string URLHostname(const URL& url) {
  std::string hostname = HostnameOf(url.host);
  uint8_t v4[4];
  if (!ParseIPv4(hostname, v4) && ParseLooseIPv4(hostname, v4)) {
    hostname = std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) +
               "." + std::to_string(v4[3]);
  }
  return hostname;
}

Result<int> URLPort(const URL& url) { return PortOf(url.host, url.scheme == "https" ? 443 : 80); }

PeerName TlsPeerName(const std::string& hostname) {
  std::string address = hostname.substr(0, hostname.find('%'));
  uint8_t v4[4], v6[16];
  // The zone is cut only for the address test and the address result; a name is returned from the
  // full `hostname`.
  if (ParseIPv4(address, v4) || ParseIPv6(address, v6)) return {address, true};
  std::string name = hostname;
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return {name, false};
}

bool NoProxyMatches(const std::string& no_proxy, const std::string& hostname) {
  std::string host = Lower(hostname);
  // The size test keeps a lone "." from becoming empty.
  if (host.size() > 1 && host.back() == '.') host.pop_back();
  std::string entry;
  auto matches = [&host](std::string e) {
    if (e.empty()) return false;
    if (e == "*") return true;
    // Networks are tested before the dots and brackets are trimmed, as an entry with a slash is
    // never compared as a name.
    if (e.find('/') != std::string::npos) return InNetwork(e, host);
    // `host` carries no brackets, so an entry like "[::1]" has to lose its own before the text
    // comparison.
    if (e.front() == '[' && e.back() == ']') e = e.substr(1, e.size() - 2);
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
    if (!e.empty() && e.back() == '.') e.pop_back();
    if (e.empty()) return false;
    // The character before the suffix must be a dot: "example.com" matches "api.example.com" but
    // not "badexample.com".
    return host == e ||
           (host.size() > e.size() && host.ends_with(e) && host[host.size() - e.size() - 1] == '.');
  };
  // The added comma ends the last entry, so it is tested inside the loop. Repeated separators give
  // empty entries, which match nothing.
  for (char c : no_proxy + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (matches(Lower(entry))) return true;
      entry.clear();
    } else {
      entry += c;
    }
  }
  return false;
}

Result<std::optional<Proxy>> ProxyFromEnvironment(const URL& url) {
  std::string hostname = URLHostname(url);
  if (IsLoopback(hostname)) return {std::nullopt, nullptr};
  std::string text;
  if (url.scheme == "https") {
    text = FirstEnv({"HTTPS_PROXY", "https_proxy"});
  } else if (Getenv("REQUEST_METHOD").empty()) {
    text = FirstEnv({"HTTP_PROXY", "http_proxy"});
  } else {
    // In a CGI process HTTP_PROXY may come from a request's "Proxy" header.
    text = Getenv("http_proxy");
  }
  // Comes before parsing, so a malformed proxy URL causes no error for a host that bypasses the
  // proxy.
  if (text.empty() || NoProxyMatches(FirstEnv({"NO_PROXY", "no_proxy"}), hostname)) {
    return {std::nullopt, nullptr};
  }
  // Lets "proxy:3128" be parsed as a host and port.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto [parsed, err] = ParseURL(text);
  if (err || parsed.host.empty()) {
    return {std::nullopt,
            error::New("proxyconnect tcp: invalid proxy URL " + Quote(RedactUserinfo(text)))};
  }
  if (parsed.scheme != "http") {
    return {std::nullopt,
            error::New("proxyconnect tcp: unsupported proxy scheme " + Quote(parsed.scheme))};
  }
  Proxy proxy;
  proxy.hostname = URLHostname(parsed);
  // 1080 is used when the proxy URL names no port, even though its scheme is http.
  auto [port, port_err] = PortOf(parsed.host, 1080);
  if (port_err) return {std::nullopt, error::New("proxyconnect tcp: " + port_err.Error())};
  proxy.port = port;
  // A URL without a user leaves `authorization` empty.
  if (!parsed.user.empty()) {
    proxy.username = parsed.Username();
    proxy.password = parsed.Password();
    proxy.authorization = "Basic " + base64::StdEncode(proxy.username + ":" + proxy.password);
  }
  return {proxy, nullptr};
}

error CheckHeader(const Header& header) {
  for (const auto& [name, values] : header) {
    if (!IsToken(name)) return error::New("net/http: invalid header field name " + Quote(name));
    for (const std::string& value : values) {
      // Unsigned, so bytes from 0x80 up pass; as a signed char they would be negative and count as
      // control bytes.
      for (unsigned char c : value) {
        if ((c < ' ' && c != '\t') || c == 0x7f) {
          return error::New("net/http: invalid header field value for " + Quote(name));
        }
      }
    }
  }
  return nullptr;
}

bool IsLoopback(const std::string& hostname) {
  std::string lower = Lower(hostname);
  if (lower == "localhost" || lower == "localhost.") return true;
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
