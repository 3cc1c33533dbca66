/*
 * Turns JSON values into text, text into Documents, and Document members into typed C++ fields.
 * Marshal and MarshalIndent run a recursive writer that appends to one buffer, which is dropped if
 * a value cannot be written. Parse uses a short-lived parser whose methods share one position in
 * the text and move it past what they consume. FieldReader looks members up by name without regard
 * to case and stores them through the Read overloads; these return no status, so errors gather in
 * first_, while fatal_ makes later lookups find nothing.
 */
#include "platform/json.h"

#include <cmath>
#include <cstdlib>

#include "platform/strconv.h"
#include "platform/utf8.h"

namespace platform::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Strings as the platform writes them: HTML-sensitive characters and the
// JavaScript line separators escaped so the text can sit inside a page,
// every invalid UTF-8 byte replaced.
void WriteString(std::string_view s, std::string* out) {
  out->push_back('"');
  while (!s.empty()) {
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
      s.remove_prefix(1);
      switch (b) {
        case '"':
        case '\\':
          out->push_back('\\');
          out->push_back(static_cast<char>(b));
          continue;
        case '\n':
          *out += "\\n";
          continue;
        case '\r':
          *out += "\\r";
          continue;
        case '\t':
          *out += "\\t";
          continue;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        *out += "\\u00";
        out->push_back(kHex[b >> 4]);
        out->push_back(kHex[b & 0xF]);
      } else {
        out->push_back(static_cast<char>(b));
      }
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(s);
    // Size 1 marks a byte that failed to decode; a genuine U+FFFD in the input takes three bytes
    // and is copied as is.
    if (d.rune == utf8::kRuneError && d.size == 1) {
      *out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      *out += "\\u202";
      out->push_back(kHex[d.rune & 0xF]);
    } else {
      out->append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  out->push_back('"');
}

// Writes `value` compactly, or indented when `indent` is set: each element
// on a new line of prefix + indent×depth, ": " after keys, empty containers
// kept as {} and [].
template <class J>
class writer {
 public:
  // Only views of prefix and indent are kept, so the text behind both must outlive the writer.
  writer(std::string_view prefix, std::string_view indent, bool indented)
      : prefix_(prefix), indent_(indent), indented_(indented) {}

  // Appends one value and recurses into its children. An error passes straight up and leaves
  // partial text in out_, which MarshalWith discards. depth is that of the value itself: children
  // start their lines at depth + 1, and the closing bracket returns to depth.
  error Write(const J& value, int depth) {
    switch (value.type()) {
      case nlohmann::detail::value_t::object: {
        if (value.empty()) {
          out_ += "{}";
          return nullptr;
        }
        out_.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
          if (!first) out_.push_back(',');
          first = false;
          Newline(depth + 1);
          WriteString(it.key(), &out_);
          out_ += indented_ ? ": " : ":";
          if (error err = Write(it.value(), depth + 1)) return err;
        }
        Newline(depth);
        out_.push_back('}');
        return nullptr;
      }
      case nlohmann::detail::value_t::array: {
        if (value.empty()) {
          out_ += "[]";
          return nullptr;
        }
        out_.push_back('[');
        for (size_t i = 0; i < value.size(); ++i) {
          if (i > 0) out_.push_back(',');
          Newline(depth + 1);
          if (error err = Write(value[i], depth + 1)) return err;
        }
        Newline(depth);
        out_.push_back(']');
        return nullptr;
      }
      case nlohmann::detail::value_t::string:
        WriteString(value.template get_ref<const std::string&>(), &out_);
        return nullptr;
      case nlohmann::detail::value_t::boolean:
        out_ += value.template get<bool>() ? "true" : "false";
        return nullptr;
      case nlohmann::detail::value_t::number_integer:
        out_ += std::to_string(value.template get<int64_t>());
        return nullptr;
      case nlohmann::detail::value_t::number_unsigned:
        out_ += std::to_string(value.template get<uint64_t>());
        return nullptr;
      case nlohmann::detail::value_t::number_float: {
        double v = value.template get<double>();
        // JSON has no notation for infinities or NaN, so one such number fails the whole document.
        if (!std::isfinite(v)) return error::New("json: unsupported value: " + FormatFloatG(v));
        out_ += FormatFloatJSON(v);
        return nullptr;
      }
      default:  // null; the binary and discarded kinds never come from this system
        out_ += "null";
        return nullptr;
    }
  }

  std::string& out() { return out_; }

 private:
  // The prefix comes only after a line break, so the first line has none. With prefix "> " and two
  // spaces of indent, depth 2 starts a line with "> " and four spaces.
  void Newline(int depth) {
    if (!indented_) return;
    out_.push_back('\n');
    out_ += prefix_;
    for (int i = 0; i < depth; ++i) out_ += indent_;
  }

  std::string_view prefix_;
  std::string_view indent_;
  bool indented_;
  std::string out_;
};

template <class J>
Result<std::string> MarshalWith(const J& value, std::string_view prefix, std::string_view indent,
                                bool indented) {
  writer<J> w(prefix, indent, indented);
  if (error err = w.Write(value, 0)) return {"", err};
  return {std::move(w.out()), nullptr};
}

// Nesting beyond this depth is refused rather than risking the stack.
constexpr int kMaxDepth = 10000;

// A recursive-descent reader that reports the first syntax error from the
// left with the platform's texts. Running out of input counts as a blank
// where a blank would already be wrong (inside a literal, number or escape),
// and as "unexpected end of JSON input" everywhere else.
class parser {
 public:
  explicit parser(std::string_view text) : in_(text) {}

  // A syntax error wins over a number that is too large, wherever each stands. With only the
  // latter, the document is returned along with number_err_, so the caller gets both a value and
  // an error.
  Result<Document> ParseDocument() {
    Document doc;
    if (error err = Value(&doc, 0)) return {Document(), err};
    SkipSpace();
    if (!AtEnd()) return {Document(), Syntax("after top-level value")};
    return {std::move(doc), number_err_};
  }

 private:
  bool AtEnd() const { return pos_ >= in_.size(); }
  char Peek() const { return AtEnd() ? ' ' : in_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() &&
           (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\r' || in_[pos_] == '\n')) {
      ++pos_;
    }
  }

  // Reports the byte at pos_, so it must be called before moving past the offending character.
  // Outside ASCII that is a single byte, not the decoded character.
  error Syntax(std::string_view context) const {
    return error::New("invalid character " + QuoteRune(static_cast<unsigned char>(Peek())) + " " +
                      std::string(context));
  }
  static error EndOfInput() { return error::New("unexpected end of JSON input"); }

  // Dispatches on the first character after blanks and leaves pos_ just past the value. out may
  // already hold a partial value when an error is returned; ParseDocument then hands back an empty
  // Document instead.
  error Value(Document* out, int depth) {
    SkipSpace();
    if (AtEnd()) return EndOfInput();
    switch (in_[pos_]) {
      case '{':
        // The outermost container sees depth 0, so 10000 nested levels pass and the 10001st is
        // refused at its opening bracket.
        if (depth >= kMaxDepth) return Syntax("exceeded max depth");
        return Object(out, depth + 1);
      case '[':
        if (depth >= kMaxDepth) return Syntax("exceeded max depth");
        return Array(out, depth + 1);
      case '"': {
        std::string s;
        if (error err = String(&s)) return err;
        *out = std::move(s);
        return nullptr;
      }
      case 't':
        *out = true;
        return Literal("true");
      case 'f':
        *out = false;
        return Literal("false");
      case 'n':
        *out = nullptr;
        return Literal("null");
    }
    if (in_[pos_] == '-' || (in_[pos_] >= '0' && in_[pos_] <= '9')) return Number(out);
    return Syntax("looking for beginning of value");
  }

  // Starts at the opening brace; depth is already that of the members and goes to Value unchanged.
  // An empty object is settled before the loop, so a closing brace after a comma is a syntax
  // error, as a key must follow.
  error Object(Document* out, int depth) {
    ++pos_;
    *out = Document::object();
    SkipSpace();
    if (AtEnd()) return EndOfInput();
    if (in_[pos_] == '}') {
      ++pos_;
      return nullptr;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] != '"') return Syntax("looking for beginning of object key string");
      std::string key;
      if (error err = String(&key)) return err;
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] != ':') return Syntax("after object key");
      ++pos_;
      Document value;
      if (error err = Value(&value, depth)) return err;
      (*out)[key] = std::move(value);  // a repeated key: the last one wins
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] == '}') {
        ++pos_;
        return nullptr;
      }
      if (in_[pos_] != ',') return Syntax("after object key:value pair");
      ++pos_;
    }
  }

  error Array(Document* out, int depth) {
    ++pos_;
    *out = Document::array();
    SkipSpace();
    if (AtEnd()) return EndOfInput();
    if (in_[pos_] == ']') {
      ++pos_;
      return nullptr;
    }
    for (;;) {
      Document value;
      if (error err = Value(&value, depth)) return err;
      out->push_back(std::move(value));
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] == ']') {
        ++pos_;
        return nullptr;
      }
      if (in_[pos_] != ',') return Syntax("after array element");
      ++pos_;
    }
  }

  // The first letter was matched by Value, so checking starts at the second. For tru the end of
  // input reads as a blank and the error says that e was expected.
  error Literal(std::string_view word) {
    ++pos_;
    for (size_t i = 1; i < word.size(); ++i, ++pos_) {
      if (Peek() != word[i]) {
        return Syntax("in literal " + std::string(word) + " (expecting " +
                      QuoteRune(static_cast<unsigned char>(word[i])) + ")");
      }
    }
    return nullptr;
  }

  bool AtDigit() const { return !AtEnd() && in_[pos_] >= '0' && in_[pos_] <= '9'; }
  void SkipDigits() {
    while (AtDigit()) ++pos_;
  }

  // Checks the JSON grammar by hand and leaves only the conversion to strtod, which would also
  // accept forms such as hex or inf. An accepted number is stored as a double, so integers beyond
  // 2^53 may be rounded. In 012 the number ends after 0 and the caller reports the 1.
  error Number(Document* out) {
    size_t start = pos_;
    if (in_[pos_] == '-') {
      ++pos_;
      if (!AtDigit()) return Syntax("in numeric literal");
    }
    // A leading zero stands alone; digits after it end the number.
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      SkipDigits();
    }
    if (!AtEnd() && in_[pos_] == '.') {
      ++pos_;
      if (!AtDigit()) return Syntax("after decimal point in numeric literal");
      SkipDigits();
    }
    if (!AtEnd() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (!AtEnd() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!AtDigit()) return Syntax("in exponent of numeric literal");
      SkipDigits();
    }
    std::string literal(in_.substr(start, pos_ - start));
    double v = std::strtod(literal.c_str(), nullptr);
    if (std::isinf(v)) {
      // Too large for a double: the value stays null and the first such
      // number is reported once the whole text has been read.
      if (!number_err_) {
        number_err_ = error::New("json: cannot unmarshal number " + literal +
                                 " into Go value of type float64");
      }
      *out = nullptr;
      return nullptr;
    }
    *out = v;
    return nullptr;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four hex digits of a \u escape at `at`, or -1.
  int Hex4(size_t at) const {
    if (at + 4 > in_.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      int h = HexValue(in_[i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // Reads a string literal; invalid UTF-8 and unpaired surrogates become
  // U+FFFD.
  error String(std::string* out) {
    ++pos_;
    for (;;) {
      if (AtEnd()) return EndOfInput();
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        return nullptr;
      }
      if (c < 0x20) return Syntax("in string literal");
      if (c == '\\') {
        if (error err = Escape(out)) return err;
        continue;
      }
      if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      // A byte that fails to decode yields the replacement rune with size 1, so pos_ moves on and
      // one bad byte costs just one U+FFFD.
      utf8::Decoded d = utf8::DecodeRune(in_.substr(pos_));
      utf8::AppendRune(out, d.rune);
      pos_ += d.size;
    }
  }

  // Enters on the backslash and leaves pos_ after the whole escape, which may be 2, 6 or, for a
  // surrogate pair, 12 characters long.
  error Escape(std::string* out) {
    ++pos_;
    char c = Peek();
    const char* simple = nullptr;
    switch (c) {
      case '"':
        simple = "\"";
        break;
      case '\\':
        simple = "\\";
        break;
      case '/':
        simple = "/";
        break;
      case 'b':
        simple = "\b";
        break;
      case 'f':
        simple = "\f";
        break;
      case 'n':
        simple = "\n";
        break;
      case 'r':
        simple = "\r";
        break;
      case 't':
        simple = "\t";
        break;
      case 'u':
        break;
      default:
        return Syntax("in string escape code");
    }
    if (simple) {
      out->push_back(*simple);
      ++pos_;
      return nullptr;
    }
    ++pos_;
    // Checked digit by digit so that pos_ stands on the first wrong character for Syntax; Hex4
    // alone could only say that the group failed.
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (HexValue(Peek()) < 0) return Syntax("in \\u hexadecimal character escape");
    }
    char32_t r = static_cast<char32_t>(Hex4(pos_ - 4));
    if (r >= 0xD800 && r < 0xE000) {
      // A surrogate counts only as the first half of a pair given right after.
      int low =
          pos_ + 6 <= in_.size() && in_[pos_] == '\\' && in_[pos_ + 1] == 'u' ? Hex4(pos_ + 2) : -1;
      if (r < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
        r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        pos_ += 6;
      } else {
        r = utf8::kRuneError;
      }
    }
    utf8::AppendRune(out, r);
    return nullptr;
  }

  std::string_view in_;
  size_t pos_ = 0;
  error number_err_;
};

// Field names match keys ignoring ASCII case; the Kelvin sign and the long
// s also match k and s, as Unicode simple folding has it.
bool EqualFoldKey(std::string_view name, std::string_view key) {
  // Walks name byte by byte while key shrinks by a whole character at a time, as the two special
  // letters take several bytes in key. A name with bytes outside ASCII never matches here; the
  // plain equality test in Find covers that case.
  for (char nb : name) {
    if (key.empty()) return false;
    unsigned char kb = static_cast<unsigned char>(key[0]);
    if (kb < 0x80) {
      if (nb != static_cast<char>(kb)) {
        // Clearing bit 0x20 maps a to A, but would also pair characters such as { and [, so the
        // range check admits letters only.
        char upper = static_cast<char>(nb & ~0x20);
        if (upper < 'A' || upper > 'Z' || upper != static_cast<char>(kb & ~0x20)) return false;
      }
      key.remove_prefix(1);
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(key);
    if ((nb == 's' || nb == 'S') && d.rune == 0x017F) {
      key.remove_prefix(d.size);
    } else if ((nb == 'k' || nb == 'K') && d.rune == 0x212A) {
      key.remove_prefix(d.size);
    } else {
      return false;
    }
  }
  return key.empty();
}

}  // namespace

Result<std::string> Marshal(const Record& value) { return MarshalWith(value, "", "", false); }
Result<std::string> Marshal(const Document& value) { return MarshalWith(value, "", "", false); }
Result<std::string> MarshalIndent(const Record& value, std::string_view prefix,
                                  std::string_view indent) {
  return MarshalWith(value, prefix, indent, true);
}
Result<std::string> MarshalIndent(const Document& value, std::string_view prefix,
                                  std::string_view indent) {
  return MarshalWith(value, prefix, indent, true);
}

Result<Document> Parse(std::string_view text) { return parser(text).ParseDocument(); }

FieldReader::FieldReader(const Document& object, std::string record, std::string go_type,
                         std::string path)
    : object_(object),
      record_(std::move(record)),
      go_type_(std::move(go_type)),
      path_(std::move(path)) {}

bool FieldReader::IsObject() const { return object_.is_object(); }

// Returns null for a missing member, a non-object and after a fatal error alike, so each Read then
// leaves its target as it was. The pointer leads into object_ and is good only while that is
// unchanged.
const Document* FieldReader::Find(std::string_view key) {
  if (fatal_) return nullptr;
  if (!object_.is_object()) {
    // A null at the top counts as having no members, not as a mismatch; a nested reader, one with
    // a path, records nothing here.
    if (path_.empty() && !object_.is_null()) TopMismatch(go_type_);
    return nullptr;
  }
  // Keys are held in byte order, so among several keys that differ only in
  // case the first in that order is taken.
  for (auto it = object_.begin(); it != object_.end(); ++it) {
    // With both ID and id present, a lookup of id takes ID, since capitals sort first.
    if (it.key() == key || EqualFoldKey(key, it.key())) return &it.value();
  }
  return nullptr;
}

std::string FieldReader::KindOf(const Document& value) {
  if (value.is_string()) return "string";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "bool";
  if (value.is_array()) return "array";
  if (value.is_object()) return "object";
  return "null";
}

// Keeps the first mismatch only and does not stop the reader, so later fields are still filled in.
void FieldReader::Mismatch(std::string_view kind, std::string_view key,
                           const std::string& go_type) {
  if (first_) return;
  first_ = error::New("json: cannot unmarshal " + std::string(kind) + " into Go struct field " +
                      record_ + "." + Join(key) + " of type " + go_type);
}

void FieldReader::TopMismatch(const std::string& go_type) {
  if (first_) return;
  first_ =
      error::New("json: cannot unmarshal " + KindOf(object_) + " into Go value of type " + go_type);
}

// Unlike a mismatch, this replaces an earlier error and turns later lookups off through fatal_.
void FieldReader::Fail(error err) {
  first_ = std::move(err);
  fatal_ = true;
}

std::string FieldReader::Join(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// Carries the nested reader's fatal_ over as well, so a failure inside it also ends lookups here.
void FieldReader::Absorb(const FieldReader& nested) {
  first_ = nested.first_;
  fatal_ = nested.fatal_;
}

// The pattern for the scalar overloads: a missing or null member leaves *out alone, so a default
// set beforehand stays, and a wrong kind is recorded without touching it.
void FieldReader::Read(std::string_view key, std::string* out) {
  const Document* member = Find(key);
  if (!member || member->is_null()) return;
  if (!member->is_string()) return Mismatch(KindOf(*member), key, "string");
  *out = member->get<std::string>();
}

void FieldReader::Read(std::string_view key, bool* out) {
  const Document* member = Find(key);
  if (!member || member->is_null()) return;
  if (!member->is_boolean()) return Mismatch(KindOf(*member), key, "bool");
  *out = member->get<bool>();
}

namespace {

// An integer target takes only whole numbers within its range.
template <class T>
bool WholeNumber(double v, T* out) {
  // For int64_t the maximum itself has no exact double, but the negated minimum, 2^63, does;
  // comparing with < against that keeps the cast in range. For int, 2147483647 passes and
  // 2147483648 does not.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = -lo;  // one past the maximum for two's complement types
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // before the cast.
  if (!(v >= lo && v < hi) || std::trunc(v) != v) return false;
  *out = static_cast<T>(v);
  return true;
}

}  // namespace

void FieldReader::Read(std::string_view key, int64_t* out) {
  const Document* member = Find(key);
  if (!member || member->is_null()) return;
  if (!member->is_number()) return Mismatch(KindOf(*member), key, "int64");
  // Goes by value, not notation: 1e3 gives 1000, while 1.5 is reported as a mismatch and leaves
  // *out alone.
  double v = member->get<double>();
  if (!WholeNumber(v, out)) Mismatch("number " + FormatFloatJSON(v), key, "int64");
}

void FieldReader::Read(std::string_view key, int* out) {
  const Document* member = Find(key);
  if (!member || member->is_null()) return;
  if (!member->is_number()) return Mismatch(KindOf(*member), key, "int");
  double v = member->get<double>();
  if (!WholeNumber(v, out)) Mismatch("number " + FormatFloatJSON(v), key, "int");
}

void FieldReader::Read(std::string_view key, double* out) {
  const Document* member = Find(key);
  if (!member || member->is_null()) return;
  if (!member->is_number()) return Mismatch(KindOf(*member), key, "float64");
  *out = member->get<double>();
}

// A missing key keeps the list as it was, while null empties it.
void FieldReader::Read(std::string_view key, std::vector<std::string>* out) {
  const Document* member = Find(key);
  if (!member) return;
  if (member->is_null()) return out->clear();
  if (!member->is_array()) return Mismatch(KindOf(*member), key, "[]string");
  // Elements are decoded in place, so a null element keeps what was there.
  out->resize(member->size());
  // With a, b, c in *out, the input ["x", null] gives x, b. An element of the wrong kind also
  // keeps its old value while the rest are read.
  for (size_t i = 0; i < member->size(); ++i) {
    const Document& element = (*member)[i];
    if (element.is_string()) {
      (*out)[i] = element.get<std::string>();
    } else if (!element.is_null()) {
      Mismatch(KindOf(element), key, "string");
    }
  }
}

void FieldReader::Read(std::string_view key, std::optional<Time>* out) {
  const Document* member = Find(key);
  if (!member) return;
  if (member->is_null()) return out->reset();
  if (!member->is_string()) {
    // Goes through Fail rather than Mismatch, so a bad time also stops the fields after it from
    // being read.
    return Fail(error::New("Time.UnmarshalJSON: input is not a JSON string"));
  }
  auto [t, err] = ParseRFC3339(member->get<std::string>());
  if (err) return Fail(err);
  *out = t;
}

// Takes any kind of value. A null member is copied too, unlike in the scalar overloads, which skip
// it.
void FieldReader::ReadAny(std::string_view key, Document* out) {
  const Document* member = Find(key);
  if (member) *out = *member;
}

}  // namespace platform::json
