#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "meridex/configuration/persistor.h"
#include "plugin/plugin_config.h"

namespace plugin {

// The settings document: one JSON object, written with keys sorted and two
// blanks of indentation. Reading a file merges its members into the
// document; a file holding null leaves it unchanged.
class pd : public configuration::DataInterface {
 public:
  platform::Result<std::string> Marshal() override;
  platform::error Unmarshal(std::string_view bytes) override;

  PluginConfig::Value data = PluginConfig::Value::object();
};

// The settings store behind PluginConfig, over one file. The file is loaded
// at the first operation (created as "{}" when missing or not an object) and
// rewritten whole after every Set and Erase. A first load that fails ends
// the run with the error on standard error.
class pluginConfig : public PluginConfig {
 public:
  explicit pluginConfig(std::unique_ptr<configuration::Persistor> persistor);

  platform::error Erase(const std::string& key) override;
  bool Exists(const std::string& key) override;
  Value Get(const std::string& key) override;
  platform::Result<bool> GetBool(const std::string& key) override;
  platform::Result<bool> GetBoolWithDefault(const std::string& key, bool def) override;
  platform::Result<double> GetFloat(const std::string& key) override;
  platform::Result<std::vector<double>> GetFloatSlice(const std::string& key) override;
  platform::Result<double> GetFloatWithDefault(const std::string& key, double def) override;
  platform::Result<int64_t> GetInt(const std::string& key) override;
  platform::Result<std::vector<int64_t>> GetIntSlice(const std::string& key) override;
  platform::Result<int64_t> GetIntWithDefault(const std::string& key, int64_t def) override;
  platform::Result<std::string> GetString(const std::string& key) override;
  platform::Result<std::map<std::string, Value>> GetStringMap(const std::string& key) override;
  platform::Result<std::map<std::string, std::string>> GetStringMapString(
      const std::string& key) override;
  platform::Result<std::vector<std::string>> GetStringSlice(const std::string& key) override;
  platform::Result<std::string> GetStringWithDefault(const std::string& key,
                                                     const std::string& def) override;
  Value GetWithDefault(const std::string& key, const Value& def) override;
  platform::error Set(const std::string& key, const Value& value) override;

 private:
  // Loads the file once; the caller holds the lock.
  void init();
  // Applies `change` to the document and saves it, under the exclusive lock.
  template <class F>
  platform::error write(F&& change);

  std::once_flag initOnce;
  std::shared_mutex lock;
  pd data;
  std::unique_ptr<configuration::Persistor> persistor;
};

}  // namespace plugin
