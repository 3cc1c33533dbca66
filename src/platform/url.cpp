#include "platform/url.h"

#include <cctype>

#include "platform/strconv.h"

namespace platform {
namespace {

// The URL parts an escape applies to; each keeps a different set of bytes.
enum class Encoding {
  // A whole path, in which "/" separates segments and stays; within kPathSegment a "/" is data and
  // is escaped.
  kPath,
  kPathSegment,
  kHost,
  // The part of a bracketed host from "%25" up to the closing bracket.
  kZone,
  kUserPassword,
  kQueryComponent,
  kFragment
};

bool IsHex(char c) {
  return ('0' <= c && c <= '9') || ('a' <= c && c <= 'f') || ('A' <= c && c <= 'F');
}

// The caller must have checked the digit with IsHex; any other character gives a meaningless
// value.
unsigned char Unhex(char c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Bytes no rule below lets through are escaped, among them "%", blanks, controls and all non-ASCII
// bytes.
bool ShouldEscape(unsigned char c, Encoding mode) {
  if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9')) return false;
  // Brackets and colons must stay for address literals and ports. Bytes not listed go on to the
  // general rules.
  if (mode == Encoding::kHost || mode == Encoding::kZone) {
    switch (c) {
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case ':':
      case '[':
      case ']':
      case '<':
      case '>':
      case '"':
        return false;
    }
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Encoding::kPath:
          // Only "?" would end a path early; the other bytes of this group can stand in it.
          return c == '?';
        case Encoding::kPathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Encoding::kUserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Encoding::kQueryComponent:
          // "&", "=" and "+" have a meaning in a query, so in a name or value they must be escaped
          // to come back unchanged from ParseQuery.
          return true;
        case Encoding::kFragment:
          return false;
        default:
          // Hosts and zones get here only with "/", "?" or "@", which would end or split the
          // authority, and fall through to being escaped.
          break;
      }
  }
  if (mode == Encoding::kFragment) {
    switch (c) {
      case '!':
      case '(':
      case ')':
      case '*':
        return false;
    }
  }
  return true;
}

std::string Escape(std::string_view s, Encoding mode) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte must be unsigned: with a signed char, c >> 4 would be negative for non-ASCII bytes
  // and index before kHex. The byte 0xC3 becomes "%C3".
  for (unsigned char c : s) {
    if (c == ' ' && mode == Encoding::kQueryComponent) {
      out += '+';
    } else if (ShouldEscape(c, mode)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

error EscapeError(std::string_view s) { return error::New("invalid URL escape " + Quote(s)); }

// Decodes %XX escapes (and "+" in query components), refusing malformed
// escapes and, in hosts, bytes a host may not carry.
Result<std::string> Unescape(std::string_view s, Encoding mode) {
  // The first pass checks the whole input and counts escapes; the second decodes without checks
  // and relies on it.
  size_t escapes = 0;
  bool has_plus = false;
  for (size_t i = 0; i < s.size();) {
    switch (s[i]) {
      case '%': {
        ++escapes;
        // Both digits must exist: for "%4" at i = 0, i + 2 equals the size and the escape is
        // refused. The substr in the message is clipped to what is left.
        if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
          return {"", EscapeError(s.substr(i, 3))};
        }
        std::string_view escape = s.substr(i, 3);
        // Hosts take escapes only for non-ASCII bytes, and "%25" in zones.
        if (mode == Encoding::kHost && Unhex(s[i + 1]) < 8 && escape != "%25") {
          return {"", EscapeError(escape)};
        }
        if (mode == Encoding::kZone) {
          // A non-ASCII byte may stand in a zone raw, so its escape is taken
          // too: the text form escapes it, and that text must parse again.
          unsigned char v = Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]);
          // An ASCII byte may be escaped in a zone only if it is "%", a blank or one a host may
          // hold plainly. "%3F" is refused, since "?" is none of these.
          if (escape != "%25" && v != ' ' && v < 0x80 && ShouldEscape(v, Encoding::kHost)) {
            return {"", EscapeError(escape)};
          }
        }
        i += 3;
        break;
      }
      case '+':
        // The mode is the same for the whole call, so a later "+" cannot reset the flag.
        has_plus = mode == Encoding::kQueryComponent;
        ++i;
        break;
      default:
        // Raw non-ASCII bytes pass here and are escaped when String writes the host.
        if ((mode == Encoding::kHost || mode == Encoding::kZone) &&
            static_cast<unsigned char>(s[i]) < 0x80 && ShouldEscape(s[i], mode)) {
          return {"", error::New("invalid character " + Quote(s.substr(i, 1)) + " in host name")};
        }
        ++i;
    }
  }
  if (escapes == 0 && !has_plus) return {std::string(s), nullptr};
  std::string out;
  // Each escape shrinks from three bytes to one, which makes this the exact final size: "%2Fa" has
  // 4 bytes and one escape, so 2 remain.
  out.reserve(s.size() - 2 * escapes);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
      // Together with the loop's own step this passes all three bytes of the escape.
      i += 2;
    } else if (s[i] == '+' && mode == Encoding::kQueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return {out, nullptr};
}

// Whether `s` is a valid escaped form of its own decoding in `mode`.
bool ValidEncoded(std::string_view s, Encoding mode) {
  for (unsigned char c : s) {
    switch (c) {
      // These may stand raw although Escape would write some of them as escapes. So "/a!b" keeps
      // its form, where the default would be "/a%21b".
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case ':':
      case '@':
      case '[':
      case ']':
      // A "%" passes without a look at its digits; Unescape checks them in EscapedPath.
      case '%':
        break;
      default:
        if (ShouldEscape(c, mode)) return false;
    }
  }
  return true;
}

// Splits off a leading scheme ("http:"), if any.
error GetScheme(std::string_view raw, std::string* scheme, std::string_view* rest) {
  *rest = raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z')) continue;
    if (('0' <= c && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A leading digit or sign means there is no scheme, which is no error yet: "1a:b" is refused
      // later for the colon in its first segment.
      if (i == 0) return nullptr;
      continue;
    }
    if (c == ':') {
      if (i == 0) return error::New("missing protocol scheme");
      *scheme = std::string(raw.substr(0, i));
      *rest = raw.substr(i + 1);
    }
    // Either the first colon or a character no scheme can hold ends the search; a colon further on
    // belongs to another part.
    return nullptr;
  }
  return nullptr;
}

// Takes the port with its colon. A lone ":" is valid, and the number has no upper limit here, so
// ":99999" passes.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

error InvalidPort(std::string_view port) {
  return error::New("invalid port " + Quote(port) + " after host");
}

Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // Looks for the last bracket, so all text after it must be a port.
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return {"", error::New("missing ']' in host")};
    std::string_view port = host.substr(close + 1);
    if (!ValidOptionalPort(port)) return {"", InvalidPort(port)};
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      // The zone accepts more escapes than the host around it, so the three pieces are decoded
      // separately. "[fe80::1%25en0]:80" splits into "[fe80::1", "%25en0" and "]:80", and becomes
      // "[fe80::1%en0]:80".
      auto [before, err1] = Unescape(host.substr(0, zone), Encoding::kHost);
      if (err1) return {"", err1};
      auto [zone_text, err2] = Unescape(host.substr(zone, close - zone), Encoding::kZone);
      if (err2) return {"", err2};
      auto [after, err3] = Unescape(host.substr(close), Encoding::kHost);
      if (err3) return {"", err3};
      return {before + zone_text + after, nullptr};
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = host.substr(colon);
    if (!ValidOptionalPort(port)) return {"", InvalidPort(port)};
  }
  return Unescape(host, Encoding::kHost);
}

// Non-ASCII bytes are refused. "%" is let through because ParseAuthority checks the escapes
// afterwards.
bool ValidUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9')) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

error ParseAuthority(std::string_view authority, URL* url) {
  // The last "@" separates the host, so "a@b@h" has the userinfo "a@b" and the host "h".
  size_t at = authority.rfind('@');
  auto [host, err] = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (err) return err;
  url->host = host;
  if (at == std::string_view::npos) return nullptr;
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return error::New("net/url: invalid userinfo");
  size_t colon = userinfo.find(':');
  // The name and password are decoded only to find bad escapes; the results are dropped, and
  // url->user keeps the text as written.
  if (auto [_, err] = Unescape(userinfo.substr(0, colon), Encoding::kUserPassword); err) return err;
  if (colon != std::string_view::npos) {
    if (auto [_, err] = Unescape(userinfo.substr(colon + 1), Encoding::kUserPassword); err) {
      return err;
    }
  }
  url->user = std::string(userinfo);
  return nullptr;
}

// Sets the decoded path and keeps the escaped form when it is not the default one.
error SetPath(URL* url, std::string_view escaped) {
  auto [path, err] = Unescape(escaped, Encoding::kPath);
  // A bad escape leaves both path fields of the URL as they were.
  if (err) return err;
  url->path = path;
  // "/a%2Fb" decodes to "/a/b", whose default form has lost the escape, so the original is kept.
  // "/a%20b" comes back the same and needs no raw_path.
  url->raw_path = Escape(path, Encoding::kPath) == escaped ? "" : std::string(escaped);
  return nullptr;
}

bool ContainsCtlByte(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

Result<URL> ParseWithoutFragment(std::string_view raw) {
  URL url;
  if (ContainsCtlByte(raw)) return {url, error::New("net/url: invalid control character in URL")};
  if (raw == "*") {
    url.path = "*";
    return {url, nullptr};
  }
  std::string_view rest;
  if (error err = GetScheme(raw, &url.scheme, &rest)) return {url, err};
  for (char& c : url.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  size_t question = rest.find('?');
  if (!rest.empty() && rest.back() == '?' && question == rest.size() - 1) {
    url.force_query = true;
    rest.remove_suffix(1);
  } else if (question != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.empty() || rest[0] != '/') {
    if (!url.scheme.empty()) {
      // A rootless path after a scheme is opaque.
      url.opaque = std::string(rest);
      // The query has already been split off, so it is kept apart from the opaque text.
      return {url, nullptr};
    }
    // "cache_object:foo/bar" would otherwise read as a malformed scheme.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return {url, error::New("first path segment in URL cannot contain colon")};
    }
  }
  if ((!url.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = "";
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (error err = ParseAuthority(authority, &url)) return {url, err};
  }
  if (error err = SetPath(&url, rest)) return {url, err};
  return {url, nullptr};
}

// Merges dot segments out of a path joined from a base and a reference.
std::string ResolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    size_t slash = base.rfind('/');
    // Keeps the base up to and including its last slash, so "/api/v2/" with "keys" gives
    // "/api/v2/keys", while "/api/v2" would give "/api/keys".
    full = std::string(slash == std::string_view::npos ? "" : base.substr(0, slash + 1));
    full += ref;
  } else {
    full = ref;
  }
  // No path stays no path; any other result begins with "/".
  if (full.empty()) return "";

  // dst keeps an extra slash in front until the end. For "/api/v2/../x" it grows to "//api/v2",
  // falls back to "//api" and ends as "//api/x", from which one slash is erased.
  std::string dst = "/";
  bool first = true;
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  while (found) {
    size_t slash = remaining.find('/');
    found = slash != std::string_view::npos;
    elem = remaining.substr(0, slash);
    remaining = found ? remaining.substr(slash + 1) : std::string_view();
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      std::string str = dst.substr(1);
      size_t index = str.rfind('/');
      dst = "/";
      // Nothing is left to go up from, so a surplus ".." has no effect, and the next element
      // follows the first slash directly.
      if (index == std::string::npos) {
        first = true;
      } else {
        dst += str.substr(0, index);
      }
    } else {
      if (!first) dst += '/';
      dst += elem;
      first = false;
    }
  }
  // A final dot segment names a directory, so "/api/v2/keys/.." ends as "/api/v2/" with its slash.
  if (elem == "." || elem == "..") dst += '/';
  // The leading "/" written first must not double one already there.
  if (dst.size() > 1 && dst[1] == '/') dst.erase(0, 1);
  return dst;
}

}  // namespace

std::string URL::EscapedPath() const {
  // The fields are public and path may have been changed since parsing, so raw_path is used only
  // while it still decodes to path.
  if (!raw_path.empty() && ValidEncoded(raw_path, Encoding::kPath)) {
    auto [decoded, err] = Unescape(raw_path, Encoding::kPath);
    if (!err && decoded == path) return raw_path;
  }
  // The default escaping would turn this into "%2A".
  if (path == "*") return "*";
  return Escape(path, Encoding::kPath);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (!scheme.empty() || !host.empty() || !user.empty()) {
      if (!host.empty() || !path.empty() || !user.empty()) out += "//";
      if (!user.empty()) out += user + "@";
      out += Escape(host, Encoding::kHost);
    }
    std::string escaped = EscapedPath();
    // Without an authority, a path starting with exactly two slashes would
    // read as one; an escaped second slash keeps it the same path.
    if (out.empty() && escaped.starts_with("//") && escaped.substr(0, 3) != "///") {
      escaped.replace(1, 1, "%2F");
    }
    // A parsed path after a host already begins with "/"; this serves URLs whose fields were set
    // by hand.
    if (!escaped.empty() && escaped[0] != '/' && !host.empty()) out += '/';
    // A first segment with a colon would read as a scheme.
    if (out.empty() && escaped.substr(0, escaped.find('/')).find(':') != std::string::npos) {
      out += "./";
    }
    out += escaped;
  }
  // The query was never decoded, so it is written back without escaping.
  if (force_query || !raw_query.empty()) out += "?" + raw_query;
  if (!fragment.empty()) out += "#" + Escape(fragment, Encoding::kFragment);
  return out;
}

URL URL::ResolveReference(const URL& ref) const {
  URL url = ref;
  if (ref.scheme.empty()) url.scheme = scheme;
  if (!ref.scheme.empty() || !ref.host.empty() || !ref.user.empty()) {
    // The reference replaces the base entirely, and only its dot segments are merged. The result
    // of SetPath can be ignored, because EscapedPath returns well-formed escapes and merging cuts
    // only at slashes.
    SetPath(&url, ResolvePath(ref.EscapedPath(), ""));
    return url;
  }
  // ParseURL sets opaque only together with a scheme, so a parsed reference has already returned
  // above.
  if (!ref.opaque.empty()) {
    url.user.clear();
    url.host.clear();
    url.path.clear();
    return url;
  }
  // An empty reference keeps the base's query, but a bare "?" replaces it with an empty one.
  if (ref.path.empty() && !ref.force_query && ref.raw_query.empty()) {
    url.raw_query = raw_query;
    if (ref.fragment.empty()) url.fragment = fragment;
  }
  url.host = host;
  url.user = user;
  // Merging works on the escaped forms, so a "%2F" inside a segment does not act as a separator.
  SetPath(&url, ResolvePath(EscapedPath(), ref.EscapedPath()));
  return url;
}

std::string URL::Username() const {
  auto [name, err] =
      Unescape(std::string_view(user).substr(0, user.find(':')), Encoding::kUserPassword);
  return err ? "" : name;
}

std::string URL::Password() const {
  size_t colon = user.find(':');
  if (colon == std::string::npos) return "";
  auto [password, err] =
      Unescape(std::string_view(user).substr(colon + 1), Encoding::kUserPassword);
  return err ? "" : password;
}

std::string RedactUserinfo(std::string_view text) {
  size_t start = text.find("//");
  if (start == std::string_view::npos) return std::string(text);
  start += 2;
  size_t end = text.find_first_of("/?#", start);
  std::string_view authority =
      text.substr(start, end == std::string_view::npos ? end : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, start + colon + 1)) + "***" +
         std::string(text.substr(start + at));
}

Result<URL> ParseURL(std::string_view text) {
  size_t hash = text.find('#');
  std::string_view without_fragment = text.substr(0, hash);
  auto [url, err] = ParseWithoutFragment(without_fragment);
  if (err) {
    return {URL(),
            error::New("parse " + Quote(RedactUserinfo(without_fragment)) + ": " + err.Error())};
  }
  if (hash == std::string_view::npos) return {url, nullptr};
  auto [fragment, ferr] = Unescape(text.substr(hash + 1), Encoding::kFragment);
  if (ferr)
    return {URL(), error::New("parse " + Quote(RedactUserinfo(text)) + ": " + ferr.Error())};
  url.fragment = fragment;
  return {url, nullptr};
}

std::string PathEscape(std::string_view s) { return Escape(s, Encoding::kPathSegment); }

std::string QueryEscape(std::string_view s) { return Escape(s, Encoding::kQueryComponent); }

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    std::string escaped_name = QueryEscape(name);
    for (const std::string& value : list) {
      // A written pair holds at least "=", so an empty out reliably means the first pair. A name
      // with no values writes nothing.
      if (!out.empty()) out += '&';
      out += escaped_name + "=" + QueryEscape(value);
    }
  }
  return out;
}

Values ParseQuery(std::string_view query) {
  Values values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Semicolons no longer separate pairs; a pair holding one is dropped.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    // Splitting comes before decoding, so "%26" and "%3D" stay data. Only the first "=" splits,
    // and a pair without one is a name with an empty value.
    auto [name, err1] = Unescape(pair.substr(0, eq), Encoding::kQueryComponent);
    if (err1) continue;
    auto [value, err2] =
        Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                 Encoding::kQueryComponent);
    if (err2) continue;
    values[name].push_back(value);
  }
  return values;
}

}  // namespace platform
