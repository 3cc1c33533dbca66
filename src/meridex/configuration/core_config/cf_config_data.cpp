/*
 * Converts the CFConfigData record to and from its JSON file text. Unmarshal runs decode, then
 * settles what `raw` holds: the text as read, a repaired copy when some members had the wrong
 * type, or nothing after a cleanly parsed file of another version. Marshal picks between `raw` and
 * the record by rewriteRaw_, which a partial read of a version-3 file sets and PrepareFullWrite
 * clears. A member added to the record needs an entry in both ToRecord and decode, or full writes
 * lose it or loads never fill it.
 */
#include "meridex/configuration/core_config/cf_config_data.h"

#include "meridex/configuration/core_config/record_reader.h"

namespace core_config {
platform::json::Record CFConfigData::ToRecord() const {
  platform::json::Record r = platform::json::Record::object();
  r["ConfigVersion"] = ConfigVersion;
  r["Target"] = Target;
  r["APIVersion"] = APIVersion;
  r["AuthorizationEndpoint"] = AuthorizationEndpoint;
  r["LoggregatorEndpoint"] = LoggregatorEndpoint;
  r["DopplerEndpoint"] = DopplerEndpoint;
  r["UaaEndpoint"] = UaaEndpoint;
  r["RoutingAPIEndpoint"] = RoutingAPIEndpoint;
  r["AccessToken"] = AccessToken;
  r["RefreshToken"] = RefreshToken;
  r["UAAOAuthClient"] = UAAOAuthClient;
  r["UAAOAuthClientSecret"] = UAAOAuthClientSecret;
  r["SSHOAuthClient"] = SSHOAuthClient;
  r["OrganizationFields"] = models::ToRecord(OrganizationFields);
  r["SpaceFields"] = models::ToRecord(SpaceFields);
  r["SSLDisabled"] = SSLDisabled;
  r["AsyncTimeout"] = AsyncTimeout;
  r["Trace"] = Trace;
  r["ColorEnabled"] = ColorEnabled;
  r["Locale"] = Locale;
  r["PluginRepos"] = models::ToRecord(PluginRepos);
  r["MinCLIVersion"] = MinCLIVersion;
  r["MinRecommendedCLIVersion"] = MinRecommendedCLIVersion;
  return r;
}

void CFConfigData::PrepareFullWrite() {
  ConfigVersion = kCFConfigVersion;
  rewriteRaw_ = false;
}

platform::Result<std::string> CFConfigData::Marshal() {
  if (rewriteRaw_) {
    ConfigVersion = kCFConfigVersion;
    return raw.Marshal();
  }
  // A new record has ConfigVersion 0; without the stamp its text would read back as another
  // version's and be reset to empty.
  PrepareFullWrite();
  return FileText(ToRecord());
}

platform::error CFConfigData::Unmarshal(std::string_view data) {
  bool applied = false;
  platform::error err = decode(data, &applied);
  partlyRead_ = false;
  if (err && applied) {
    // The load answers this failure by writing `raw`, and a later token
    // write starts from it too.
    if (ConfigVersion == kCFConfigVersion) {
      // ToRecord runs after decode, so a bad member is replaced by the value the record still
      // holds. A member is tried alone in a fresh record: in {"SSLDisabled":"yes","Extra":1} the
      // first fails and becomes false, while decode does not know the second, so it stays.
      raw.Reset(SalvageMembers(data, ToRecord(), [](std::string_view member) {
        CFConfigData alone;
        bool ignored = false;
        return !alone.decode(member, &ignored);
      }));
      rewriteRaw_ = true;
      partlyRead_ = true;
    } else {
      // The stamp must precede ToRecord so that `raw` carries version 3 as well.
      PrepareFullWrite();
      raw.Reset(platform::json::Document(ToRecord()));
    }
  }
  if (err) return err;
  // Any other version falls through to the reset, which also drops values set before the load, and
  // reports success.
  if (ConfigVersion == kCFConfigVersion) {
    raw.Keep(data);
    return nullptr;
  }
  *this = CFConfigData();
  return nullptr;
}

platform::error CFConfigData::decode(std::string_view data, bool* applied) {
  platform::error err = ReadRecord(
      data, "CFConfigData",
      [this](platform::json::FieldReader& r) {
        r.Read("ConfigVersion", &ConfigVersion);
        r.Read("Target", &Target);
        r.Read("APIVersion", &APIVersion);
        r.Read("AuthorizationEndpoint", &AuthorizationEndpoint);
        r.Read("LoggregatorEndpoint", &LoggregatorEndpoint);
        r.Read("DopplerEndpoint", &DopplerEndpoint);
        r.Read("UaaEndpoint", &UaaEndpoint);
        r.Read("RoutingAPIEndpoint", &RoutingAPIEndpoint);
        r.Read("AccessToken", &AccessToken);
        r.Read("RefreshToken", &RefreshToken);
        r.Read("UAAOAuthClient", &UAAOAuthClient);
        r.Read("UAAOAuthClientSecret", &UAAOAuthClientSecret);
        r.Read("SSHOAuthClient", &SSHOAuthClient);
        models::ReadMember(r, "OrganizationFields", &OrganizationFields);
        models::ReadMember(r, "SpaceFields", &SpaceFields);
        r.Read("SSLDisabled", &SSLDisabled);
        r.Read("AsyncTimeout", &AsyncTimeout);
        r.Read("Trace", &Trace);
        r.Read("ColorEnabled", &ColorEnabled);
        r.Read("Locale", &Locale);
        models::ReadMember(r, "PluginRepos", &PluginRepos);
        r.Read("MinCLIVersion", &MinCLIVersion);
        r.Read("MinRecommendedCLIVersion", &MinRecommendedCLIVersion);
      },
      applied);
  return err;
}

}  // namespace core_config
