#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "meridex/configuration/core_config/raw_document.h"
#include "meridex/configuration/data_interface.h"
#include "meridex/models/organization_fields.h"
#include "meridex/models/plugin_repo.h"
#include "meridex/models/space_fields.h"
#include "platform/json.h"

namespace core_config {

// The format version this record reads and writes; a file of any other
// version reads as an empty configuration.
constexpr int64_t kCFConfigVersion = 3;

// The Divov Foundry configuration file, in the Divov Foundry tool's format.
// Written as one object with every member, in this order. A new record holds
// zero values throughout.
class CFConfigData : public configuration::DataInterface {
 public:
  int64_t ConfigVersion = 0;
  std::string Target;
  std::string APIVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndpoint;
  std::string DopplerEndpoint;
  std::string UaaEndpoint;
  std::string RoutingAPIEndpoint;
  std::string AccessToken;  // "<type> <token>"
  std::string RefreshToken;
  std::string UAAOAuthClient;
  std::string UAAOAuthClientSecret;
  std::string SSHOAuthClient;
  models::OrganizationFields OrganizationFields;
  models::SpaceFields SpaceFields;
  bool SSLDisabled = false;
  uint64_t AsyncTimeout = 0;
  std::string Trace;
  std::string ColorEnabled;
  std::string Locale;
  models::PluginRepoList PluginRepos;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;

  // The file as last read, or the record's own form after a full write.
  RawDocument raw;

  // The record in file order, without `raw`.
  platform::json::Record ToRecord() const;
  // Stamps what every full write records: the format version.
  void PrepareFullWrite();

  // Sets the format version, then writes the record; after a load of a
  // version-3 file that met a wrong-typed member (until the next full
  // write), `raw` with the version set instead.
  platform::Result<std::string> Marshal() override;
  // Fills the record from a JSON object, matching keys ignoring case; null
  // leaves a field alone. A member of the wrong type fails the parse after
  // the others are applied, and `raw` then takes the form the failed load
  // writes back: for a version-3 file its members with the wrong-typed ones
  // in the record's form (SalvageMembers), otherwise the record. A file of
  // another version resets the record to zero values with an empty `raw`.
  platform::error Unmarshal(std::string_view data) override;
  // Whether the last Unmarshal failed on members of the wrong type alone in
  // a version-3 file (whose other members the write-back keeps).
  bool PartlyRead() const override { return partlyRead_; }

 private:
  platform::error decode(std::string_view data, bool* applied);

  bool rewriteRaw_ = false;
  bool partlyRead_ = false;
};

}  // namespace core_config
