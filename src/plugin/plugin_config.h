#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/json.h"

namespace plugin {

// The plug-in's own persistent settings: string keys to JSON values (null,
// bool, number, string, list, map). Typed getters convert forgivingly and,
// when the stored value does not convert, return the default together with a
// PluginConfigInvalidTypeError. Set and Erase write the settings file at once.
class PluginConfig {
 public:
  using Value = platform::json::Document;

  virtual ~PluginConfig() = default;

  // Removes the key (absent is fine) and saves; returns the save error.
  virtual platform::error Erase(const std::string& key) = 0;
  // Whether the key holds a value other than null.
  virtual bool Exists(const std::string& key) = 0;
  // The stored value, null when absent.
  virtual Value Get(const std::string& key) = 0;
  virtual platform::Result<bool> GetBool(const std::string& key) = 0;
  virtual platform::Result<bool> GetBoolWithDefault(const std::string& key, bool def) = 0;
  virtual platform::Result<double> GetFloat(const std::string& key) = 0;
  virtual platform::Result<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual platform::Result<double> GetFloatWithDefault(const std::string& key, double def) = 0;
  virtual platform::Result<int64_t> GetInt(const std::string& key) = 0;
  virtual platform::Result<std::vector<int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual platform::Result<int64_t> GetIntWithDefault(const std::string& key, int64_t def) = 0;
  virtual platform::Result<std::string> GetString(const std::string& key) = 0;
  virtual platform::Result<std::map<std::string, Value>> GetStringMap(const std::string& key) = 0;
  virtual platform::Result<std::map<std::string, std::string>> GetStringMapString(
      const std::string& key) = 0;
  virtual platform::Result<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual platform::Result<std::string> GetStringWithDefault(const std::string& key,
                                                             const std::string& def) = 0;
  // The stored value, or `def` when it is absent or null.
  virtual Value GetWithDefault(const std::string& key, const Value& def) = 0;
  // Stores the value and saves; returns the save error.
  virtual platform::error Set(const std::string& key, const Value& value) = 0;
};

// A typed getter found a value it cannot convert. Its text reads
// "plugin config: invalid type of value for key '<Key>', expected type
// <ExpectedType>, but got <kind of Value>".
class PluginConfigInvalidTypeError : public platform::ErrorValue {
 public:
  PluginConfigInvalidTypeError(std::string key, std::string expected_type,
                               PluginConfig::Value value)
      : Key(std::move(key)), ExpectedType(std::move(expected_type)), Value(std::move(value)) {}

  std::string Error() const override;

  std::string Key;
  std::string ExpectedType;
  PluginConfig::Value Value;
};

// The name of a stored value's kind as the type error prints it: "bool",
// "float64", "string", "[]interface {}", "map[string]interface {}", "<nil>".
std::string KindName(const PluginConfig::Value& value);

}  // namespace plugin
