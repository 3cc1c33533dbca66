#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/json_document.h"

namespace platform::json {

// One JSON value as read, before it meets its destination: a number keeps
// its literal text, so each destination decides what it means (an int64
// field takes 9223372036854775807 exactly, a member nobody reads may hold
// 1e400); an object keeps its members in the order written, repeated keys
// included.
class Value {
 public:
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  struct Member;

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_object() const { return kind_ == Kind::kObject; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool boolean() const { return boolean_; }
  // A string's contents or a number's literal.
  const std::string& text() const { return text_; }
  const std::vector<Value>& elements() const;
  const std::vector<Member>& members() const;

  // The value as a generic document: integers that 64 bits hold become
  // integers, other numbers doubles, and a number neither holds keeps its
  // literal (see NumberLiteral). Of repeated keys the last one counts.
  Document ToDocument() const;
  // The same with every number kept as its literal as written (see
  // NumberLiteral), so that the document writes each number back byte for
  // byte and a reader of that text judges the literal, not its value.
  Document ToLiteralDocument() const;

 private:
  friend class parser;
  Document ToDocument(bool literals) const;

  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  std::string text_;
  // Only a container has its list, so that the many scalars stay small.
  std::unique_ptr<std::vector<Value>> elements_;
  std::unique_ptr<std::vector<Member>> members_;
};

struct Value::Member {
  std::string key;
  Value value;
};

// Objects and arrays nest at most this deep; a deeper document is refused
// with "invalid character '[' exceeded max depth". Every document this
// system reads stays far below it, and the limit keeps every walk over a
// document (all of them recursive) well within any thread's stack.
inline constexpr int kMaxDepth = 500;

// Reads a whole buffer, validating it first. Errors carry the platform's
// texts ("unexpected end of JSON input", "invalid character 'x' looking for
// beginning of value", ...); on an error the value is null.
Result<Value> ParseValue(std::string_view text);
// The same, as a generic document (see Value::ToDocument). Numbers never
// fail here: only syntax does.
Result<Document> Parse(std::string_view text);

// Reads the first JSON value of `text` as a stream decoder does: blanks
// before it are skipped and nothing after it is looked at, so `nullx` reads
// null and `1,` reads 1. `ended` tells whether the stream ended normally
// after `text`; otherwise it failed with `read_err`. A stream holding no
// value gives an EndOfStreamError when it ended, else `read_err`; a value
// cut short gives "unexpected EOF" when the stream ended, else `read_err`;
// a syntax error in the bytes that arrived is reported as such. A bare
// number, literal or string at the top ends only at the byte after it, so a
// failed stream right after one gives `read_err`.
Result<Value> DecodeStream(std::string_view text, bool ended, error read_err = nullptr);
// A stream that ended before any value: "EOF".
class EndOfStreamError : public ErrorValue {
 public:
  std::string Error() const override { return "EOF"; }
};

// What a number literal means to a destination of a given type: an integer
// takes a literal written without fraction or exponent that the type holds;
// a double takes any literal within its range (one too small to hold reads
// as zero, as the platform has it). False when the destination refuses it.
bool IntegerFromLiteral(std::string_view literal, int64_t* out);
bool IntegerFromLiteral(std::string_view literal, uint64_t* out);
bool FloatFromLiteral(const std::string& literal, double* out);

}  // namespace platform::json
