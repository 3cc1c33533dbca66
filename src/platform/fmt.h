#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace platform {

// One operand of Sprintf: a value with the type name that %T prints.
class FmtArg {
 public:
  struct Nil {};
  // A value formatted by its own text (records, named types): %v and %s print
  // `text`, %T prints `type_name`.
  struct Named {
    std::string type_name;
    std::string text;
  };
  using Value = std::variant<Nil, std::string, int64_t, uint64_t, double, bool, error,
                             std::vector<std::string>, std::map<std::string, std::string>, Named>;

  FmtArg(std::nullptr_t) : value_(Nil{}), type_("<nil>") {}
  FmtArg(const char* s) : value_(std::string(s)), type_("string") {}
  FmtArg(std::string s) : value_(std::move(s)), type_("string") {}
  FmtArg(std::string_view s) : value_(std::string(s)), type_("string") {}
  FmtArg(char c) : value_(int64_t{static_cast<unsigned char>(c)}), type_("uint8") {}
  FmtArg(int v) : value_(int64_t{v}), type_("int") {}
  FmtArg(long v) : value_(int64_t{v}), type_("int64") {}
  FmtArg(long long v) : value_(int64_t{v}), type_("int64") {}
  FmtArg(unsigned v) : value_(uint64_t{v}), type_("uint") {}
  FmtArg(unsigned long v) : value_(uint64_t{v}), type_("uint64") {}
  FmtArg(unsigned long long v) : value_(uint64_t{v}), type_("uint64") {}
  FmtArg(double v) : value_(v), type_("float64") {}
  FmtArg(bool v) : value_(v), type_("bool") {}
  // An absent error prints as <nil>; a present one as its text.
  FmtArg(const error& e);
  FmtArg(std::vector<std::string> v) : value_(std::move(v)), type_("[]string") {}
  FmtArg(std::map<std::string, std::string> v)
      : value_(std::move(v)), type_("map[string]string") {}
  FmtArg(Named n) : type_(n.type_name) { value_ = std::move(n); }

  // Overrides the %T name, e.g. "int64" for a value held in an int.
  FmtArg WithType(std::string type_name) const {
    FmtArg copy = *this;
    copy.type_ = std::move(type_name);
    return copy;
  }

  const Value& value() const { return value_; }
  const std::string& type_name() const { return type_; }

 private:
  Value value_;
  std::string type_;
};

// printf-style formatting with the platform's verbs: %s %v %d %q %T %x %%
// plus width, precision and the - + # 0 and blank flags; misuse prints the
// platform's %!verb(type=value) forms.
std::string SprintfArgs(std::string_view format, std::initializer_list<FmtArg> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return SprintfArgs(format, {FmtArg(args)...});
}

// An error whose text is Sprintf(format, args...).
template <class... A>
error Errorf(std::string_view format, const A&... args) {
  return error::New(SprintfArgs(format, {FmtArg(args)...}));
}

// The default text form of one value (what %v prints).
std::string FormatValue(const FmtArg& arg);

// The println form: operands joined by one blank, then a line feed.
std::string SprintlnArgs(std::initializer_list<FmtArg> args);
template <class... A>
std::string Sprintln(const A&... args) {
  return SprintlnArgs({FmtArg(args)...});
}

}  // namespace platform
