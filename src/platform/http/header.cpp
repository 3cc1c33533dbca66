/*
 * Brings different spellings of a header name together under one map key. IsToken decides whether
 * a name may be rewritten, CanonicalHeaderKey rewrites it, and the Header methods replace, append,
 * look up or erase through that key. Get alone also tries the name as given, which finds entries
 * written straight into the map.
 */
#include "platform/http/http.h"
#include "platform/http/token.h"

namespace platform::http {
namespace {

// The bytes a header name (an HTTP token) may carry.
bool IsTokenByte(unsigned char c) {
  if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
  }
  return false;
}

}  // namespace

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!IsTokenByte(c)) return false;
  }
  return true;
}

std::string CanonicalHeaderKey(const std::string& name) {
  // A name that is not a token is left as it is.
  if (!IsToken(name)) return name;
  std::string out = name;
  // True at the start of a word. Only '-' starts another one, so "x_y-z" becomes "X_y-Z".
  bool upper = true;
  for (char& c : out) {
    if (upper && 'a' <= c && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && 'A' <= c && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return out;
}

void Header::Set(const std::string& name, const std::string& value) {
  (*this)[CanonicalHeaderKey(name)] = {value};
}

void Header::Add(const std::string& name, const std::string& value) {
  (*this)[CanonicalHeaderKey(name)].push_back(value);
}

std::string Header::Get(const std::string& name) const {
  for (const std::string& key : {CanonicalHeaderKey(name), name}) {
    auto it = find(key);
    // An empty value list counts as absent, so the search moves on to the name as given.
    if (it != end() && !it->second.empty()) return it->second.front();
  }
  return "";
}

void Header::Del(const std::string& name) { erase(CanonicalHeaderKey(name)); }

}  // namespace platform::http
