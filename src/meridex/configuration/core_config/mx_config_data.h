#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "meridex/configuration/core_config/raw_document.h"
#include "meridex/configuration/data_interface.h"
#include "meridex/models/account.h"
#include "meridex/models/plugin_repo.h"
#include "meridex/models/resource_group.h"
#include "platform/json.h"

namespace core_config {

// The host's main configuration file: the login session, targets and
// preferences. Written as one object with every member, in this order.
class MXConfigData : public configuration::DataInterface {
 public:
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string Region;
  std::string RegionID;
  std::string RegionType;
  std::string IAMEndpoint;
  std::string IAMToken;  // "<type> <token>"
  std::string IAMRefreshToken;
  models::Account Account;
  models::ResourceGroup ResourceGroup;
  bool QuorvelTargeted = false;
  models::PluginRepoList PluginRepos;
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  std::chrono::nanoseconds UpdateCheckInterval{0};
  std::chrono::nanoseconds UpdateRetryCheckInterval{0};
  std::chrono::nanoseconds UpdateNotificationInterval{0};

  // The file as last read, or the record's own form after a full write.
  RawDocument raw;

  // The record in file order, without `raw`.
  platform::json::Record ToRecord() const;
  // Stamps what every full write records: the runtime's version.
  void PrepareFullWrite();

  // The record in file order; after a load that met a wrong-typed member
  // (until the next full write), `raw` instead.
  platform::Result<std::string> Marshal() override;
  // Fills the record from a JSON object, matching keys ignoring case; null
  // leaves a field alone. A member of the wrong type fails the parse after
  // the others are applied; `raw` then takes the file's members with the
  // wrong-typed ones in the record's form, which is what the failed load
  // writes back (SalvageMembers).
  platform::error Unmarshal(std::string_view data) override;
  // Whether the last Unmarshal failed on members of the wrong type alone.
  bool PartlyRead() const override { return partlyRead_; }

 private:
  platform::error decode(std::string_view data, bool* applied);

  bool rewriteRaw_ = false;
  bool partlyRead_ = false;
};

}  // namespace core_config
