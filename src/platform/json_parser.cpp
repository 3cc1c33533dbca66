#include "platform/json_parser.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include "platform/strconv.h"
#include "platform/utf8.h"

namespace platform::json {

// Reads one value with an explicit stack of open containers, so nesting
// costs heap, not stack. Reports the first syntax error from the left with
// the platform's texts. Running out of input counts as a blank where a
// blank would already be wrong (inside a literal, number or escape), and as
// "unexpected end of JSON input" everywhere else.
class parser {
 public:
  explicit parser(std::string_view text) : in_(text) {}

  // The first value of the text, or the first syntax error on the way.
  error ReadValue(Value* out);

  // After ReadValue: whether the text ends after blanks.
  bool OnlyBlanksLeft() {
    SkipSpace();
    return AtEnd();
  }
  error TrailingData() const { return Syntax("after top-level value"); }
  // Whether the last error came from running out of input.
  bool RanOut() const { return ran_out_; }
  // Whether the text ends right after the value, so that a stream would
  // still need the next byte to know a bare top-level value has ended.
  bool AtEnd() const { return pos_ >= in_.size(); }

 private:
  char Peek() const { return AtEnd() ? ' ' : in_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() &&
           (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\r' || in_[pos_] == '\n')) {
      ++pos_;
    }
  }

  error Syntax(std::string_view context) const {
    if (AtEnd()) ran_out_ = true;
    return error::New("invalid character " + QuoteRune(static_cast<unsigned char>(Peek())) + " " +
                      std::string(context));
  }
  error EndOfInput() const {
    ran_out_ = true;
    return error::New("unexpected end of JSON input");
  }

  error Scalar(Value* out);
  // The key of the next member and its colon.
  error Key(std::string* key);
  error Literal(std::string_view word);
  bool AtDigit() const { return !AtEnd() && in_[pos_] >= '0' && in_[pos_] <= '9'; }
  void SkipDigits() {
    while (AtDigit()) ++pos_;
  }
  error Number(Value* out);
  static int HexValue(char c);
  int Hex4(size_t at) const;
  error String(std::string* out);
  error Escape(std::string* out);

  std::string_view in_;
  size_t pos_ = 0;
  mutable bool ran_out_ = false;
};

error parser::ReadValue(Value* out) {
  // The open containers, innermost last; an object's frame also holds the
  // key of the member being read. The members and elements read so far
  // wait on one shared stack each and move into their container, sized
  // exactly, when it closes: no container grows by doubling.
  struct Frame {
    Value container;
    std::string key;
    size_t start = 0;
  };
  std::vector<Frame> open;
  std::vector<Value::Member> members;
  std::vector<Value> elements;
  Value done;
  for (;;) {
    // A value starts here.
    SkipSpace();
    if (AtEnd()) return EndOfInput();
    char c = in_[pos_];
    bool closed = false;
    if (c == '{' || c == '[') {
      if (open.size() >= static_cast<size_t>(kMaxDepth)) return Syntax("exceeded max depth");
      ++pos_;
      Frame frame;
      frame.container.kind_ = c == '{' ? Value::Kind::kObject : Value::Kind::kArray;
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] == (c == '{' ? '}' : ']')) {
        ++pos_;
        done = std::move(frame.container);
        closed = true;
      } else {
        if (c == '{') {
          if (error err = Key(&frame.key)) return err;
        }
        frame.start = c == '{' ? members.size() : elements.size();
        open.push_back(std::move(frame));
        continue;
      }
    }
    if (!closed) {
      if (error err = Scalar(&done)) return err;
    }
    // A value has ended: hand it to its container and read what follows,
    // closing containers until one wants another value.
    for (;;) {
      if (open.empty()) {
        *out = std::move(done);
        return nullptr;
      }
      Frame& top = open.back();
      bool object = top.container.is_object();
      if (object) {
        members.push_back({std::move(top.key), std::move(done)});
      } else {
        elements.push_back(std::move(done));
      }
      SkipSpace();
      if (AtEnd()) return EndOfInput();
      if (in_[pos_] == (object ? '}' : ']')) {
        ++pos_;
        if (object) {
          auto first = members.begin() + static_cast<std::ptrdiff_t>(top.start);
          top.container.members_ = std::make_unique<std::vector<Value::Member>>(
              std::make_move_iterator(first), std::make_move_iterator(members.end()));
          members.erase(first, members.end());
        } else {
          auto first = elements.begin() + static_cast<std::ptrdiff_t>(top.start);
          top.container.elements_ = std::make_unique<std::vector<Value>>(
              std::make_move_iterator(first), std::make_move_iterator(elements.end()));
          elements.erase(first, elements.end());
        }
        done = std::move(top.container);
        open.pop_back();
        continue;
      }
      if (in_[pos_] != ',') {
        return Syntax(object ? "after object key:value pair" : "after array element");
      }
      ++pos_;
      if (object) {
        SkipSpace();
        if (AtEnd()) return EndOfInput();
        if (error err = Key(&top.key)) return err;
      }
      break;
    }
  }
}

error parser::Key(std::string* key) {
  if (in_[pos_] != '"') return Syntax("looking for beginning of object key string");
  key->clear();
  if (error err = String(key)) return err;
  SkipSpace();
  if (AtEnd()) return EndOfInput();
  if (in_[pos_] != ':') return Syntax("after object key");
  ++pos_;
  return nullptr;
}

error parser::Scalar(Value* out) {
  *out = Value();
  switch (in_[pos_]) {
    case '"':
      out->kind_ = Value::Kind::kString;
      return String(&out->text_);
    case 't':
      out->kind_ = Value::Kind::kBool;
      out->boolean_ = true;
      return Literal("true");
    case 'f':
      out->kind_ = Value::Kind::kBool;
      return Literal("false");
    case 'n':
      return Literal("null");
  }
  if (in_[pos_] == '-' || (in_[pos_] >= '0' && in_[pos_] <= '9')) return Number(out);
  return Syntax("looking for beginning of value");
}

error parser::Literal(std::string_view word) {
  ++pos_;
  for (size_t i = 1; i < word.size(); ++i, ++pos_) {
    if (Peek() != word[i]) {
      return Syntax("in literal " + std::string(word) + " (expecting " +
                    QuoteRune(static_cast<unsigned char>(word[i])) + ")");
    }
  }
  return nullptr;
}

error parser::Number(Value* out) {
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
  out->kind_ = Value::Kind::kNumber;
  out->text_ = std::string(in_.substr(start, pos_ - start));
  return nullptr;
}

int parser::HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \u escape at `at`, or -1.
int parser::Hex4(size_t at) const {
  if (at + 4 > in_.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    int h = HexValue(in_[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

namespace {

// The bytes a string literal holds as they are: ASCII but the quote, the
// backslash and the control characters.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The length of the run of plain bytes at the start of `text`, eight bytes
// at a time: a word's first byte that is at least 0x80, below 0x20, a quote
// or a backslash ends it. (Of each test only bytes above the first true hit
// can be false hits, so the lowest flagged byte is exact.)
size_t PlainRun(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      uint64_t quote = w ^ (kOnes * '"');
      uint64_t backslash = w ^ (kOnes * '\\');
      uint64_t stop = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                       ((backslash - kOnes) & ~backslash)) &
                      kHigh;
      if (stop != 0) return i + static_cast<size_t>(std::countr_zero(stop) / 8);
    }
  }
  while (i < text.size() && kPlain[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

}  // namespace

// Reads a string literal; invalid UTF-8 and unpaired surrogates become
// U+FFFD.
error parser::String(std::string* out) {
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
      // A run of plain characters is copied in one go.
      size_t end = pos_ + 1 + PlainRun(in_.substr(pos_ + 1));
      out->append(in_.data() + pos_, end - pos_);
      pos_ = end;
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(in_.substr(pos_));
    utf8::AppendRune(out, d.rune);
    pos_ += d.size;
  }
}

error parser::Escape(std::string* out) {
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

namespace {

// Whether a literal is written without fraction or exponent.
bool IsIntegerLiteral(std::string_view literal) {
  return literal.find_first_of(".eE") == std::string_view::npos;
}

// An integer literal as a T; false when it has a fraction or exponent, or
// T cannot hold it.
template <class T>
bool ParseInteger(std::string_view literal, T* out) {
  if (!IsIntegerLiteral(literal)) return false;
  if (std::is_unsigned_v<T> && !literal.empty() && literal[0] == '-') return false;
  T v{};
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
  if (ec != std::errc() || end != literal.data() + literal.size()) return false;
  *out = v;
  return true;
}

// A literal as a double; false beyond the double range (a value too small
// to hold reads as zero, as the platform has it).
bool ParseDouble(const std::string& literal, double* out) {
  double v = std::strtod(literal.c_str(), nullptr);
  if (std::isinf(v)) return false;
  *out = v;
  return true;
}

Document NumberDocument(const std::string& literal) {
  if (literal != "-0") {  // minus zero is the double's, written "-0"
    int64_t i;
    if (ParseInteger(literal, &i)) return i;
    uint64_t u;
    if (ParseInteger(literal, &u)) return u;
  }
  // Integers beyond 64 bits keep their digits rather than the double's.
  double d;
  if (!IsIntegerLiteral(literal) && ParseDouble(literal, &d)) return d;
  return NumberLiteral(literal);
}

}  // namespace

bool IntegerFromLiteral(std::string_view literal, int64_t* out) {
  return ParseInteger(literal, out);
}
bool IntegerFromLiteral(std::string_view literal, uint64_t* out) {
  return ParseInteger(literal, out);
}
bool FloatFromLiteral(const std::string& literal, double* out) { return ParseDouble(literal, out); }

Document Value::ToDocument() const { return ToDocument(false); }

Document Value::ToLiteralDocument() const { return ToDocument(true); }

Document Value::ToDocument(bool literals) const {
  switch (kind_) {
    case Kind::kNull:
      return nullptr;
    case Kind::kBool:
      return boolean_;
    case Kind::kNumber:
      return literals ? NumberLiteral(text_) : NumberDocument(text_);
    case Kind::kString:
      return text_;
    case Kind::kArray: {
      Document out = Document::array();
      for (const Value& element : elements()) out.push_back(element.ToDocument(literals));
      return out;
    }
    case Kind::kObject: {
      Document out = Document::object();
      for (const Member& member : members()) out[member.key] = member.value.ToDocument(literals);
      return out;
    }
  }
  return nullptr;
}

const std::vector<Value>& Value::elements() const {
  static const std::vector<Value> kNone;
  return elements_ ? *elements_ : kNone;
}

const std::vector<Value::Member>& Value::members() const {
  static const std::vector<Member> kNone;
  return members_ ? *members_ : kNone;
}

Result<Value> ParseValue(std::string_view text) {
  parser p(text);
  Value value;
  if (error err = p.ReadValue(&value)) return {Value(), err};
  if (!p.OnlyBlanksLeft()) return {Value(), p.TrailingData()};
  return {std::move(value), nullptr};
}

Result<Document> Parse(std::string_view text) {
  auto [value, err] = ParseValue(text);
  if (err) return {Document(), err};
  return {value.ToDocument(), nullptr};
}

Result<Value> DecodeStream(std::string_view text, bool ended, error read_err) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return {Value(), ended ? error::Make<EndOfStreamError>() : read_err};
  parser p(text.substr(start));
  Value value;
  if (error err = p.ReadValue(&value)) {
    if (!p.RanOut()) return {Value(), err};
    return {Value(), ended ? error::New("unexpected EOF") : read_err};
  }
  bool bare = !value.is_object() && !value.is_array();
  if (bare && p.AtEnd() && !ended) return {Value(), read_err};
  return {std::move(value), nullptr};
}

}  // namespace platform::json
