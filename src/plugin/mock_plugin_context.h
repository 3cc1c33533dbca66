/*
 * Lets a test script what a plug-in sees of its host: session and endpoint data, stored settings
 * and Cloud Foundry state. MockPluginContext is the entry point; its CF and PluginConfig methods
 * hand out references, so a test normally builds the other two mocks itself, returns them from
 * there and keeps them alive while the code under test runs. No method is computed from another,
 * so related answers have to be set up to agree. A string or bool method with no action set
 * returns "" or false, as gMock does for default values.
 */
#pragma once

// Test doubles of the runtime's interfaces, for tests only.

#include <gmock/gmock.h>

#include "plugin/plugin_context.h"

namespace plugin {

// Login, target and token answers are independent: stubbing UAAToken does not make IsLoggedIn
// true, so a test of a logged-in session sets both.
class MockCFContext : public CFContext {
 public:
  MOCK_METHOD(std::string, APIEndpoint, (), (override));
  MOCK_METHOD(std::string, APIVersion, (), (override));
  MOCK_METHOD(models::OrganizationFields, CurrentOrganization, (), (override));
  MOCK_METHOD(models::SpaceFields, CurrentSpace, (), (override));
  MOCK_METHOD(std::string, DopplerEndpoint, (), (override));
  MOCK_METHOD(bool, HasAPIEndpoint, (), (override));
  MOCK_METHOD(bool, HasTargetedOrganization, (), (override));
  MOCK_METHOD(bool, HasTargetedSpace, (), (override));
  MOCK_METHOD(bool, IsLoggedIn, (), (override));
  MOCK_METHOD((platform::Result<std::string>), RefreshUAAToken, (), (override));
  MOCK_METHOD(std::string, UAAEndpoint, (), (override));
  MOCK_METHOD(std::string, UAARefreshToken, (), (override));
  MOCK_METHOD(std::string, UAAToken, (), (override));
  MOCK_METHOD(std::string, UserEmail, (), (override));
  MOCK_METHOD(std::string, UserGUID, (), (override));
  MOCK_METHOD(std::string, Username, (), (override));
};

// Nothing is stored here. A value passed to Set does not come back from Get, and Exists stays
// false until a test says otherwise.
class MockPluginConfig : public PluginConfig {
 public:
  MOCK_METHOD(platform::error, Erase, (const std::string& key), (override));
  MOCK_METHOD(bool, Exists, (const std::string& key), (override));
  // With no action set this returns a default Value, which is null and so reads as an absent key.
  MOCK_METHOD(Value, Get, (const std::string& key), (override));
  MOCK_METHOD((platform::Result<bool>), GetBool, (const std::string& key), (override));
  MOCK_METHOD((platform::Result<bool>), GetBoolWithDefault, (const std::string& key, bool def),
              (override));
  MOCK_METHOD((platform::Result<double>), GetFloat, (const std::string& key), (override));
  MOCK_METHOD((platform::Result<std::vector<double>>), GetFloatSlice, (const std::string& key),
              (override));
  MOCK_METHOD((platform::Result<double>), GetFloatWithDefault, (const std::string& key, double def),
              (override));
  MOCK_METHOD((platform::Result<int64_t>), GetInt, (const std::string& key), (override));
  MOCK_METHOD((platform::Result<std::vector<int64_t>>), GetIntSlice, (const std::string& key),
              (override));
  MOCK_METHOD((platform::Result<int64_t>), GetIntWithDefault, (const std::string& key, int64_t def),
              (override));
  MOCK_METHOD((platform::Result<std::string>), GetString, (const std::string& key), (override));
  // The parentheses around the return type are required: the comma in the map's template arguments
  // would otherwise split it into two macro arguments.
  MOCK_METHOD((platform::Result<std::map<std::string, Value>>), GetStringMap,
              (const std::string& key), (override));
  MOCK_METHOD((platform::Result<std::map<std::string, std::string>>), GetStringMapString,
              (const std::string& key), (override));
  MOCK_METHOD((platform::Result<std::vector<std::string>>), GetStringSlice,
              (const std::string& key), (override));
  MOCK_METHOD((platform::Result<std::string>), GetStringWithDefault,
              (const std::string& key, const std::string& def), (override));
  // `def` is not handed back by itself; a test that wants the fallback must return it, for example
  // with ReturnArg<1>().
  MOCK_METHOD(Value, GetWithDefault, (const std::string& key, const Value& def), (override));
  MOCK_METHOD(platform::error, Set, (const std::string& key, const Value& value), (override));
};

// Each method overrides one of the interface, so a signature changed there stops this class from
// compiling until the mock follows.
class MockPluginContext : public PluginContext {
 public:
  MOCK_METHOD(std::string, APIEndpoint, (), (override));
  // A reference has no default value in gMock, so calling this without an action such as ReturnRef
  // fails at run time instead of returning an empty context.
  MOCK_METHOD(plugin::CFContext&, CF, (), (override));
  MOCK_METHOD(std::string, CLIName, (), (override));
  MOCK_METHOD(std::string, CloudName, (), (override));
  MOCK_METHOD(std::string, CloudType, (), (override));
  // Text rather than a bool: with no action set the answer is "", which is neither "true" nor
  // "false".
  MOCK_METHOD(std::string, ColorEnabled, (), (override));
  MOCK_METHOD(std::string, CommandNamespace, (), (override));
  MOCK_METHOD(std::string, ConsoleEndpoint, (), (override));
  MOCK_METHOD(models::Account, CurrentAccount, (), (override));
  MOCK_METHOD(models::Region, CurrentRegion, (), (override));
  MOCK_METHOD(models::ResourceGroup, CurrentResourceGroup, (), (override));
  MOCK_METHOD(int64_t, HTTPTimeout, (), (override));
  MOCK_METHOD(bool, HasAPIEndpoint, (), (override));
  MOCK_METHOD(bool, HasTargetedAccount, (), (override));
  MOCK_METHOD(bool, HasTargetedCF, (), (override));
  MOCK_METHOD(bool, HasTargetedResourceGroup, (), (override));
  MOCK_METHOD(std::string, IAMEndpoint, (), (override));
  MOCK_METHOD(std::string, IAMRefreshToken, (), (override));
  MOCK_METHOD(std::string, IAMToken, (), (override));
  MOCK_METHOD(std::string, OrloAccountID, (), (override));
  MOCK_METHOD(bool, IsLoggedIn, (), (override));
  MOCK_METHOD(bool, IsSSLDisabled, (), (override));
  MOCK_METHOD(std::string, Locale, (), (override));
  // The return type is qualified because the method's own name hides the class PluginConfig inside
  // this scope. Like CF, it needs a ReturnRef action before it is called.
  MOCK_METHOD(plugin::PluginConfig&, PluginConfig, (), (override));
  MOCK_METHOD(std::string, PluginDirectory, (), (override));
  MOCK_METHOD((platform::Result<std::string>), RefreshIAMToken, (), (override));
  MOCK_METHOD(std::string, Trace, (), (override));
  MOCK_METHOD(std::string, UserEmail, (), (override));
  MOCK_METHOD(bool, VersionCheckEnabled, (), (override));
};

}  // namespace plugin
