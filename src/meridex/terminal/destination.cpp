/*
 * Turns typed answers into values of a caller's variable, and such a variable back into text.
 * Check comes first: it refuses non-pointers, then null pointers, and otherwise yields a typed
 * ValueRef, taken from the current content when the target is a std::any. Convert, ValueText and
 * IsFlag work on that reference, whose alternative selects the parsing or printing branch at
 * compile time. The references point into the caller's variable, so it must outlive them.
 */
#include "meridex/terminal/destination.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

#include "meridex/terminal/prompt.h"
#include "platform/fmt.h"
#include "platform/strconv.h"

namespace terminal {
namespace {

// std::is_integral_v is true for bool too; excluding it keeps flags out of the number branches.
template <class T>
constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The slot kinds a std::any destination may hold, as references into it.
template <class T>
bool refInto(std::any& slot, std::variant<std::monostate, ValueRef>* out) {
  // Given a pointer, any_cast returns null on a mismatch instead of throwing, and it matches the
  // exact type: an int slot is not found as long. The result points inside the slot, so replacing
  // its content invalidates it.
  if (T* value = std::any_cast<T>(&slot)) {
    *out = ValueRef(value);
    return true;
  }
  return false;
}

// The chain stops at the first hit, and at most one type can match. With no match, as for an empty
// slot, the result stays monostate.
std::variant<std::monostate, ValueRef> refIntoSlot(std::any& slot) {
  std::variant<std::monostate, ValueRef> out;
  refInto<bool>(slot, &out) || refInto<signed char>(slot, &out) || refInto<short>(slot, &out) ||
      refInto<int>(slot, &out) || refInto<long>(slot, &out) || refInto<long long>(slot, &out) ||
      refInto<unsigned char>(slot, &out) || refInto<unsigned short>(slot, &out) ||
      refInto<unsigned>(slot, &out) || refInto<unsigned long>(slot, &out) ||
      refInto<unsigned long long>(slot, &out) || refInto<float>(slot, &out) ||
      refInto<double>(slot, &out) || refInto<std::string>(slot, &out);
  return out;
}

// Decimal digits with an optional sign (none for unsigned kinds) that fit T.
template <class T>
bool parseInteger(const std::string& text, T* out) {
  // from_chars rejects a leading "+", so it is cut from both views: "+7" gives "7" twice, while
  // "-42" keeps number "-42" and digits "42".
  std::string_view number = text;  // what from_chars reads: digits, "-" allowed in front
  std::string_view digits = text;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (std::is_unsigned_v<T>) return false;
    digits.remove_prefix(1);
    if (text[0] == '+') number = digits;
  }
  // all_of is true for an empty range, so a lone "-" needs the separate test.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Parsing in the widest type and narrowing afterwards lets "128" for a signed char fail in_range
  // instead of wrapping to -128.
  std::conditional_t<std::is_signed_v<T>, long long, unsigned long long> value;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // On failure from_chars leaves value unset, so this test must come before its use.
  if (ec != std::errc() || end != number.data() + number.size()) return false;
  if (!std::in_range<T>(value)) return false;
  *out = static_cast<T>(value);
  return true;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which bytes above 127 become where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

template <class T>
platform::error convertTo(const std::string& answer, T* out) {
  if constexpr (std::is_same_v<T, bool>) {
    std::string word = lower(answer);
    if (word == "y" || word == "yes") {
      *out = true;
    } else if (word == "n" || word == "no") {
      *out = false;
    } else {
      return ErrInputNotBool;
    }
  } else if constexpr (kIsInteger<T>) {
    if (!parseInteger(answer, out)) return ErrInputNotNumber;
  } else if constexpr (std::is_floating_point_v<T>) {
    auto [value, err] = platform::ParseFloat(answer, sizeof(T) == sizeof(float) ? 32 : 64);
    if (err) return ErrInputNotFloatNumber;
    *out = static_cast<T>(value);
  } else {
    *out = answer;
  }
  return nullptr;
}

template <class T>
std::string textOf(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (kIsInteger<T>) {
    // to_string promotes the char kinds to int, so 200 prints as "200", not as a character.
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, float>) {
    // The shortest digits of the single-precision value, not of its double widening.
    char buf[64];
    // Widened directly, 0.1f would print as 0.10000000149011612; going through the text "0.1"
    // yields the double nearest 0.1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value);
    return platform::FormatValue(
        platform::FmtArg(std::strtod(std::string(buf, end).c_str(), nullptr)));
  } else if constexpr (std::is_same_v<T, double>) {
    return platform::FormatValue(platform::FmtArg(value));
  } else {
    return value;
  }
}

// __cxa_demangle allocates with malloc, hence std::free; if it fails, the mangled name is
// returned.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
  return status == 0 && plain ? plain.get() : name;
}

}  // namespace

std::string TypeName(const std::type_info& type) {
  static const std::map<std::type_index, std::string> names = {
      {typeid(bool), "bool"},
      {typeid(signed char), "int8"},
      {typeid(short), "int16"},
      {typeid(int), "int"},
      {typeid(long), "int64"},
      {typeid(long long), "int64"},
      {typeid(unsigned char), "uint8"},
      {typeid(unsigned short), "uint16"},
      {typeid(unsigned), "uint"},
      {typeid(unsigned long), "uint64"},
      {typeid(unsigned long long), "uint64"},
      {typeid(float), "float32"},
      {typeid(double), "float64"},
      {typeid(std::string), "string"},
      {typeid(std::any), "interface {}"},
      {typeid(std::nullptr_t), "<nil>"},
      {typeid(void), "<nil>"},
  };
  auto it = names.find(type);
  return it != names.end() ? it->second : demangle(type.name());
}

// The null test must precede the slot lookup, which dereferences the pointer.
platform::Result<ValueRef> Destination::Check() const {
  auto fail = [](std::string text) {
    return platform::Result<ValueRef>{ValueRef{},
                                      platform::error::New("invalid destination: " + text)};
  };
  if (!is_pointer_) return fail("non-pointer " + type_name_);
  if (is_null_) return fail("nil");
  if (slot_) {
    auto ref = refIntoSlot(*slot_);
    if (auto* value = std::get_if<ValueRef>(&ref)) return {*value, nullptr};
    // An empty slot has no type, like an interface holding nothing.
    return fail("pointer to an interface of an unknown type " + TypeName(slot_->type()));
  }
  if (auto* value = std::get_if<ValueRef>(&ref_)) return {*value, nullptr};
  return fail("unknown type " + type_name_);
}

// Looks at ref_ alone, so a std::any holding a string yields nullptr here although Check accepts
// it.
std::string* Destination::StringRef() const {
  if (auto* value = std::get_if<ValueRef>(&ref_)) {
    if (auto* text = std::get_if<std::string*>(value)) return *text;
  }
  return nullptr;
}

// Dereferences without a test: a default ValueRef, such as a failed Check returns, holds a null
// bool*.
std::string ValueText(const ValueRef& ref) {
  return std::visit([](auto* value) { return textOf(*value); }, ref);
}

bool IsFlag(const ValueRef& ref) { return std::holds_alternative<bool*>(ref); }

// An empty answer would overwrite a string here; Prompt::ask filters those out beforehand.
platform::error Convert(const std::string& answer, const ValueRef& ref) {
  return std::visit([&](auto* value) { return convertTo(answer, value); }, ref);
}

}  // namespace terminal
