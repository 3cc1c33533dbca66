/*
 * Lets command code run against a plug-in context held in memory. FakeContext owns a FakeConfig
 * and a FakeCF and hands out references to them, so a setting stored by a command is visible to
 * the test in the same object. A test sets the public fields before the run and inspects them
 * afterwards. Methods that no field steers return fixed empty, false or zero values.
 */
#pragma once

// Test doubles of the plug-in context and its settings store for the command
// tests: plain values the test sets, and an in-memory store.

#include <map>
#include <string>

#include "platform/fmt.h"
#include "plugin/plugin_context.h"

namespace cmd::testing {

// Only the generic and the string accessors, Exists, Set and Erase work on `values`. The other
// typed getters ignore it.
class FakeConfig : public plugin::PluginConfig {
 public:
  std::map<std::string, Value> values;
  // Makes Set and Erase fail while reads keep working, to exercise the error paths of callers that
  // store settings.
  bool failWrites = false;

  // Erasing a key that is not there succeeds, and a failing call leaves the map as it was.
  platform::error Erase(const std::string& key) override {
    if (failWrites) return platform::error::New("open config.json: permission denied");
    values.erase(key);
    return nullptr;
  }
  // A stored null counts as absent. The count comes first because operator[] would insert a
  // missing key.
  bool Exists(const std::string& key) override { return values.count(key) && !values[key].is_null(); }
  // Gives a null value for a missing key, again without inserting it.
  Value Get(const std::string& key) override { return values.count(key) ? values[key] : Value(); }
  // Fixed answers from here to GetIntWithDefault: a number or flag put into `values` is not seen
  // by these getters, and the WithDefault forms hand back the default they were given.
  platform::Result<bool> GetBool(const std::string&) override { return {false, nullptr}; }
  platform::Result<bool> GetBoolWithDefault(const std::string&, bool d) override { return {d, nullptr}; }
  platform::Result<double> GetFloat(const std::string&) override { return {0, nullptr}; }
  platform::Result<std::vector<double>> GetFloatSlice(const std::string&) override { return {}; }
  platform::Result<double> GetFloatWithDefault(const std::string&, double d) override { return {d, nullptr}; }
  platform::Result<int64_t> GetInt(const std::string&) override { return {0, nullptr}; }
  platform::Result<std::vector<int64_t>> GetIntSlice(const std::string&) override { return {}; }
  platform::Result<int64_t> GetIntWithDefault(const std::string&, int64_t d) override { return {d, nullptr}; }
  // A missing or null setting reads as empty text without an error; a value of another type is an
  // error, not a conversion.
  platform::Result<std::string> GetString(const std::string& key) override {
    Value v = Get(key);
    if (v.is_string()) return {v.get<std::string>(), nullptr};
    if (v.is_null()) return {"", nullptr};
    return {"", platform::error::New("not a string")};
  }
  platform::Result<std::map<std::string, Value>> GetStringMap(const std::string&) override { return {}; }
  platform::Result<std::map<std::string, std::string>> GetStringMapString(const std::string&) override {
    return {};
  }
  platform::Result<std::vector<std::string>> GetStringSlice(const std::string&) override { return {}; }
  // Empty text counts as unset, so a stored "" also gives the default. For a value that is not a
  // string the result holds both the default and the error.
  platform::Result<std::string> GetStringWithDefault(const std::string& key,
                                                     const std::string& d) override {
    auto [v, err] = GetString(key);
    return {v.empty() ? d : v, err};
  }
  // Differs from the string form above: a stored empty string is returned as it is, and only a
  // missing or null value gives the default.
  Value GetWithDefault(const std::string& key, const Value& d) override {
    return Exists(key) ? values[key] : d;
  }
  // The failure check precedes the assignment, so a refused write keeps the old value.
  platform::error Set(const std::string& key, const Value& value) override {
    if (failWrites) return platform::error::New("open config.json: permission denied");
    values[key] = value;
    return nullptr;
  }
};

// Stands for a session that is logged out and has no target; a token refresh succeeds with empty
// text.
class FakeCF : public plugin::CFContext {
 public:
  std::string APIEndpoint() override { return ""; }
  std::string APIVersion() override { return ""; }
  models::OrganizationFields CurrentOrganization() override { return {}; }
  models::SpaceFields CurrentSpace() override { return {}; }
  std::string DopplerEndpoint() override { return ""; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedOrganization() override { return false; }
  bool HasTargetedSpace() override { return false; }
  bool IsLoggedIn() override { return false; }
  platform::Result<std::string> RefreshUAAToken() override { return {"", nullptr}; }
  std::string UAAEndpoint() override { return ""; }
  std::string UAARefreshToken() override { return ""; }
  std::string UAAToken() override { return ""; }
  std::string UserEmail() override { return ""; }
  std::string UserGUID() override { return ""; }
  std::string Username() override { return ""; }
};

// Starts out logged in, with a region and a token set, so a test changes only the fields its case
// is about.
class FakeContext : public plugin::PluginContext {
 public:
  std::string region = "us-south";
  bool loggedIn = true;
  std::string token = "Bearer fresh-token";
  // Empty by default, which lets refreshes succeed; set it to make RefreshIAMToken fail.
  platform::error refreshError;
  int refreshes = 0;
  FakeConfig config;
  FakeCF cf;

  std::string APIEndpoint() override { return ""; }
  plugin::CFContext& CF() override { return cf; }
  std::string CLIName() override { return "zephracloud"; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return ""; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return ""; }
  std::string ConsoleEndpoint() override { return ""; }
  models::Account CurrentAccount() override { return {}; }
  // Only the name is filled in, from `region`; the other fields keep their defaults.
  models::Region CurrentRegion() override {
    models::Region r;
    r.Name = region;
    return r;
  }
  models::ResourceGroup CurrentResourceGroup() override { return {}; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return false; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedResourceGroup() override { return false; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  std::string IAMToken() override { return token; }
  std::string OrloAccountID() override { return ""; }
  bool IsLoggedIn() override { return loggedIn; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return ""; }
  // Returns the member itself, not a copy, so writes by the command reach the test.
  plugin::PluginConfig& PluginConfig() override { return config; }
  std::string PluginDirectory() override { return ""; }
  // Counts the attempt before looking at the error, so failed refreshes are included in
  // `refreshes`. Success returns the unchanged `token`.
  platform::Result<std::string> RefreshIAMToken() override {
    ++refreshes;
    if (refreshError) return {"", refreshError};
    return {token, nullptr};
  }
  std::string Trace() override { return ""; }
  std::string UserEmail() override { return ""; }
  bool VersionCheckEnabled() override { return false; }
};

}  // namespace cmd::testing
