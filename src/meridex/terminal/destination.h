#pragma once

#include <any>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

#include "platform/error.h"

namespace terminal {

// A reference to one variable of a kind a prompt can fill.
using ValueRef = std::variant<bool*, signed char*, short*, int*, long*, long long*, unsigned char*,
                              unsigned short*, unsigned*, unsigned long*, unsigned long long*,
                              float*, double*, std::string*>;

// The type name that destination errors print: "int", "*string", "interface {}".
std::string TypeName(const std::type_info& type);

// What a prompt stores its answer into, as the caller passed it: normally a
// pointer to a flag, integer, floating-point or string variable, or to a
// std::any (a dynamically typed slot) holding a value of one of those kinds.
// Anything else is accepted here and refused by Check, so callers learn the
// mistake as an error.
class Destination {
 public:
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Destination>)
      Destination(T&& value) {  // NOLINT: implicit on purpose, Resolve(&x) reads naturally
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<V>) {
      using P = std::remove_pointer_t<V>;
      is_pointer_ = true;
      is_null_ = value == nullptr;
      type_name_ = "*" + TypeName(typeid(P));
      if constexpr (std::is_same_v<P, std::any>) {
        slot_ = value;
      } else if constexpr (std::is_constructible_v<ValueRef, V>) {
        ref_ = value;
      }
    } else {
      type_name_ = TypeName(typeid(V));
    }
  }

  // The variable to fill, or the destination error: "invalid destination:
  // non-pointer <T>", "...: nil", "...: pointer to an interface of an
  // unknown type <T>", "...: unknown type <T>".
  platform::Result<ValueRef> Check() const;

  // The string variable when the caller passed a non-null std::string*
  // (the only destination a choice prompt takes), else nullptr.
  std::string* StringRef() const;

  // The %T name of what the caller passed.
  const std::string& type_name() const { return type_name_; }

 private:
  bool is_pointer_ = false;
  bool is_null_ = false;
  std::string type_name_;
  std::any* slot_ = nullptr;
  std::variant<std::monostate, ValueRef> ref_;
};

// The variable's current value in its default text form (%v).
std::string ValueText(const ValueRef& ref);

// Whether the variable is a flag.
bool IsFlag(const ValueRef& ref);

// Converts a non-empty answer into the variable: y/yes/n/no in any case for
// flags, decimal integers within the variable's range, floating-point
// numbers, any text for strings. Fails with ErrInputNotBool,
// ErrInputNotNumber or ErrInputNotFloatNumber and leaves the variable alone.
platform::error Convert(const std::string& answer, const ValueRef& ref);

}  // namespace terminal
