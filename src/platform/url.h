#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// A parsed URL reference, as the platform's URL parser keeps it.
struct URL {
  std::string scheme;
  std::string opaque;
  std::string user;          // userinfo as written, without the "@"
  std::string host;          // host[:port]
  std::string path;          // decoded path
  std::string raw_path;      // the escaped path when it differs from the default escaping of `path`
  std::string raw_query;     // without the "?"
  bool force_query = false;  // a "?" with an empty query, kept in the text form
  std::string fragment;

  // The text form (scheme://host/escaped-path?query#fragment).
  std::string String() const;
  // The escaped path (raw_path when set and valid, else the default escaping).
  std::string EscapedPath() const;
  // Resolves `ref` against this URL (RFC 3986 section 5.2).
  URL ResolveReference(const URL& ref) const;
  // The user name and the password of the userinfo, each percent-decoded
  // ("" when absent).
  std::string Username() const;
  std::string Password() const;
};

// Parses a URL or a reference. Errors read `parse "<input>": <reason>`,
// with a password in the input masked (see RedactUserinfo).
Result<URL> ParseURL(std::string_view text);

// URL text with the password of its userinfo replaced by "***"
// ("http://ann:***@proxy:3128"), for texts that quote a URL. Works on
// text that does not parse too: the userinfo is what stands between "//"
// and the last "@" before the path.
std::string RedactUserinfo(std::string_view text);

// Escapes text for use as one path segment (keeps A-Z a-z 0-9 - _ . ~ $ & + : = @).
std::string PathEscape(std::string_view s);
// Escapes text for a query or form value (keeps A-Z a-z 0-9 - _ . ~, blank as +).
std::string QueryEscape(std::string_view s);

// Name to values, as forms and queries hold them.
using Values = std::map<std::string, std::vector<std::string>>;
// name=value pairs joined by "&", names in byte order, values in insertion order.
std::string EncodeValues(const Values& values);
// Parses a query string; malformed pairs are skipped.
Values ParseQuery(std::string_view query);

}  // namespace platform
