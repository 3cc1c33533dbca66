#include "plugin/plugin_config_store.h"

#include <cmath>
#include <limits>
#include <optional>

#include "i18n/i18n.h"
#include "platform/once.h"
#include "platform/printable.h"
#include "platform/stdio.h"
#include "platform/strconv.h"

namespace plugin {

namespace {

using Value = PluginConfig::Value;

// The conversions a typed getter accepts; nullopt when the value does not
// convert.

std::optional<std::string> ToString(const Value& v) {
  if (v.is_null()) return "";  // reachable only inside lists and maps
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Unsigned comes before the signed test, which also accepts unsigned values:
  // 18446744073709551615 read as int64_t would print as -1.
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return platform::FormatInt(v.get<int64_t>());
  if (v.is_number()) return platform::FormatFloatPlain(v.get<double>());
  // A number too large for the other forms is expanded from its literal, so 1.5e400 gives 15
  // followed by 399 zeros.
  if (auto literal = platform::json::LiteralOf(v)) return platform::json::PlainLiteral(*literal);
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// Numbers do not convert, not even 0 and 1. Text must be a form ParseBool accepts: "True" does,
// "yes" does not.
std::optional<bool> ToBool(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    auto [b, err] = platform::ParseBool(v.get<std::string>());
    if (!err) return b;
  }
  return std::nullopt;
}

std::optional<int64_t> ToInt(const Value& v) {
  // Numbers beyond the signed 64-bit range do not convert.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (auto literal = platform::json::LiteralOf(v)) {
    // The fraction is cut toward zero, from the digits as written.
    std::string plain = platform::json::PlainLiteral(*literal);
    auto [i, err] = platform::ParseInt(plain.substr(0, plain.find('.')), 10, 64);
    if (err) return std::nullopt;
    return i;
  }
  if (v.is_number()) {
    double d = v.get<double>();
    if (!(d >= -0x1p63 && d < 0x1p63)) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (v.is_string()) {
    auto [i, err] = platform::ParseInt(v.get<std::string>(), 0, 64);
    if (!err) return i;
  }
  return std::nullopt;
}

std::optional<double> ToFloat(const Value& v) {
  // A literal beyond the double range, such as 1e400, comes back as infinity and is no error.
  if (platform::json::IsNumber(v)) return platform::json::NumberAsDouble(v);
  if (v.is_string()) {
    auto [d, err] = platform::ParseFloat(v.get<std::string>(), 64);
    if (!err) return d;
  }
  return std::nullopt;
}

// Every element converted; one that fails makes the whole list fail.
template <class T>
std::optional<std::vector<T>> ToList(const Value& v, std::optional<T> (*convert)(const Value&)) {
  // An empty list converts to an empty vector, which is a success and differs from nullopt.
  if (!v.is_array()) return std::nullopt;
  std::vector<T> out;
  for (const Value& element : v) {
    std::optional<T> converted = convert(element);
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
  }
  return out;
}

// Members stay as they are, nulls included, so no member can make this fail.
std::optional<std::map<std::string, Value>> ToMap(const Value& v) {
  if (!v.is_object()) return std::nullopt;
  return v.get<std::map<std::string, Value>>();
}

std::optional<std::map<std::string, std::string>> ToStringMap(const Value& v) {
  if (!v.is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [name, member] : v.items()) {
    // A null member becomes "", while a nested list or map makes the whole conversion fail.
    std::optional<std::string> converted = ToString(member);
    if (!converted) return std::nullopt;
    out.emplace(name, std::move(*converted));
  }
  return out;
}

// A typed read: null gives `def`, a convertible value its conversion, and
// anything else `def` with the type error naming `kind`.
template <class T, class Convert>
platform::Result<T> Typed(PluginConfig& config, const std::string& key, T def, const char* kind,
                          Convert convert) {
  Value v = config.Get(key);
  // Null is handled before the conversion because ToString would turn it into "" and the caller's
  // default would be lost.
  if (v.is_null()) return {std::move(def), nullptr};
  if (std::optional<T> converted = convert(v)) return {std::move(*converted), nullptr};
  return {std::move(def), platform::error::Make<PluginConfigInvalidTypeError>(key, kind, v)};
}

// The document of a value as read, each number kept exactly as written:
// integers that 64 bits hold as integers (they write back the same), every
// other number as its literal, so no double rounds it and a file holding
// 1e400 loads and saves unchanged.
Value Exact(const platform::json::Value& v) {
  using Kind = platform::json::Value::Kind;
  switch (v.kind()) {
    case Kind::kNumber: {
      Value number = v.ToDocument();
      return number.is_number_float() ? platform::json::NumberLiteral(v.text()) : number;
    }
    case Kind::kArray: {
      Value out = Value::array();
      for (const auto& element : v.elements()) out.push_back(Exact(element));
      return out;
    }
    case Kind::kObject: {
      // Of repeated keys the last one counts.
      Value out = Value::object();
      for (const auto& member : v.members()) out[member.key] = Exact(member.value);
      return out;
    }
    default:
      return v.ToDocument();
  }
}

}  // namespace

platform::Result<std::string> pd::Marshal() {
  return platform::json::MarshalIndent(data, "", "  ");
}

platform::error pd::Unmarshal(std::string_view bytes) {
  auto [parsed, err] = platform::json::ParseValue(bytes);
  if (err) return err;
  Value doc = Exact(parsed);
  if (!doc.is_null() && !doc.is_object()) {
    std::string kind = doc.is_array()                  ? "array"
                       : platform::json::IsNumber(doc) ? "number"
                                                       : doc.type_name();
    return platform::error::New("json: cannot unmarshal " + kind +
                                " into Go value of type plugin.pd");
  }
  if (doc.is_object()) {
    for (auto& [key, value] : doc.items()) data[key] = std::move(value);
  }
  return nullptr;
}

pluginConfig::pluginConfig(std::unique_ptr<configuration::Persistor> persistor)
    : persistor(std::move(persistor)) {}

void pluginConfig::init() {
  // The error leaves the once-guard as a value: the end of the run must not
  // unwind through the C library's frame beneath it.
  platform::error err;
  platform::CallOnce(initOnce, [&] { err = persistor->Load(data); });
  if (err) {
    // Without its settings the plug-in cannot run on.
    // The path is the user's, but no control character of it may steer the
    // terminal.
    platform::Stderr() << platform::EscapeControls(err.Error()) << "\n";
    platform::Exit(1);
  }
}

template <class F>
platform::error pluginConfig::write(F&& change) {
  std::unique_lock guard(lock);
  init();
  // The change is made before the save and is not undone when the save fails: the caller gets the
  // error, yet later reads see the new value.
  change(data.data);
  if (platform::error err = persistor->Save(data)) {
    return platform::error::New(i18n::T("Unable to save plugin config: ") + err.Error());
  }
  return nullptr;
}

Value pluginConfig::Get(const std::string& key) {
  std::shared_lock guard(lock);
  init();
  auto it = data.data.find(key);
  // The result is a copy, so the caller can use it after the lock is released.
  return it == data.data.end() ? Value() : *it;
}

Value pluginConfig::GetWithDefault(const std::string& key, const Value& def) {
  Value v = Get(key);
  return v.is_null() ? def : v;
}

bool pluginConfig::Exists(const std::string& key) { return !Get(key).is_null(); }

// Setting null keeps the key in the file, but Exists then reports false; Erase is what removes it.
platform::error pluginConfig::Set(const std::string& key, const Value& value) {
  return write([&](Value& doc) { doc[key] = value; });
}

platform::error pluginConfig::Erase(const std::string& key) {
  return write([&](Value& doc) { doc.erase(key); });
}

platform::Result<std::string> pluginConfig::GetString(const std::string& key) {
  return GetStringWithDefault(key, "");
}
platform::Result<std::string> pluginConfig::GetStringWithDefault(const std::string& key,
                                                                 const std::string& def) {
  return Typed(*this, key, def, "string", ToString);
}

platform::Result<bool> pluginConfig::GetBool(const std::string& key) {
  return GetBoolWithDefault(key, false);
}
platform::Result<bool> pluginConfig::GetBoolWithDefault(const std::string& key, bool def) {
  return Typed(*this, key, def, "bool", ToBool);
}

// An absent key and a stored 0 both give 0 without an error; Exists tells them apart.
platform::Result<int64_t> pluginConfig::GetInt(const std::string& key) {
  return GetIntWithDefault(key, 0);
}
platform::Result<int64_t> pluginConfig::GetIntWithDefault(const std::string& key, int64_t def) {
  return Typed(*this, key, def, "int", ToInt);
}

platform::Result<double> pluginConfig::GetFloat(const std::string& key) {
  return GetFloatWithDefault(key, 0);
}
platform::Result<double> pluginConfig::GetFloatWithDefault(const std::string& key, double def) {
  return Typed(*this, key, def, "float", ToFloat);
}

platform::Result<std::vector<std::string>> pluginConfig::GetStringSlice(const std::string& key) {
  return Typed(*this, key, std::vector<std::string>{}, "[]string",
               [](const Value& v) { return ToList(v, ToString); });
}

platform::Result<std::vector<int64_t>> pluginConfig::GetIntSlice(const std::string& key) {
  return Typed(*this, key, std::vector<int64_t>{}, "[]int",
               [](const Value& v) { return ToList(v, ToInt); });
}

platform::Result<std::vector<double>> pluginConfig::GetFloatSlice(const std::string& key) {
  return Typed(*this, key, std::vector<double>{}, "[]float64",
               [](const Value& v) { return ToList(v, ToFloat); });
}

platform::Result<std::map<std::string, Value>> pluginConfig::GetStringMap(const std::string& key) {
  // The expected type is spelled "interface{}" without a blank, while KindName writes "interface
  // {}". Both spellings appear in the error text.
  return Typed(*this, key, std::map<std::string, Value>{}, "map[string]interface{}", ToMap);
}

platform::Result<std::map<std::string, std::string>> pluginConfig::GetStringMapString(
    const std::string& key) {
  return Typed(*this, key, std::map<std::string, std::string>{}, "map[string]string", ToStringMap);
}

}  // namespace plugin
