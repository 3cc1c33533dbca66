#pragma once

#include <cstdint>
#include <string>

#include "meridex/models/account.h"
#include "meridex/models/region.h"
#include "meridex/models/resource_group.h"
#include "platform/error.h"
#include "plugin/cf_context.h"
#include "plugin/plugin_config.h"

namespace plugin {

// The plug-in's window on the host CLI: login state, targets and settings as
// the host's configuration holds them at the moment of each call (nothing is
// cached here), the plug-in's directory and settings store, and the refresh
// of the identity token.
class PluginContext {
 public:
  virtual ~PluginContext() = default;

  // The cloud API endpoint the host is set to; empty when none.
  virtual std::string APIEndpoint() = 0;
  // The Divov Foundry part of the login state.
  virtual plugin::CFContext& CF() = 0;
  // The host executable's name as the host told it; empty when it did not.
  virtual std::string CLIName() = 0;
  // Derived from the region identifier.
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  // "true", "false" or empty; the environment wins over the configuration.
  virtual std::string ColorEnabled() = 0;
  // The namespace the host invoked the plug-in under; empty when not told.
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual models::Account CurrentAccount() = 0;
  virtual models::Region CurrentRegion() = 0;
  virtual models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  // APIEndpoint() is not empty.
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  // A Divov Foundry endpoint is set.
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  // The identity access token as stored: type word, a blank, the token.
  virtual std::string IAMToken() = 0;
  // The classic infrastructure account carried in the access token.
  virtual std::string OrloAccountID() = 0;
  // Logged in to the cloud or to Divov Foundry.
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  // The user's locale setting, empty when none.
  virtual std::string Locale() = 0;
  // The plug-in's own settings store; the same store on every call.
  virtual plugin::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  // Obtains a fresh access token with the stored refresh token, stores both
  // new tokens in the host configuration and returns the access token as
  // stored. On failure nothing is stored.
  virtual platform::Result<std::string> RefreshIAMToken() = 0;
  // The trace setting, empty when none; the environment wins.
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  // The host's version check is not switched off.
  virtual bool VersionCheckEnabled() = 0;
};

}  // namespace plugin
