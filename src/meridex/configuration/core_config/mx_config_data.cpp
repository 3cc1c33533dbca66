/*
 * Converts the MXConfigData record to and from its JSON file text. Unmarshal fills the record
 * through decode and leaves in `raw` either the text as read or, when some members had the wrong
 * type, a repaired copy that Marshal then writes in place of the record. PrepareFullWrite ends
 * that state, so it must run before a full write is saved, as ConfigStore::write does. No format
 * version is checked here. ToRecord and decode must list the same members, or a value is lost on a
 * full write or never loaded.
 */
#include "meridex/configuration/core_config/mx_config_data.h"

#include "meridex/configuration/core_config/record_reader.h"
#include "meridex/version.h"

namespace core_config {

platform::json::Record MXConfigData::ToRecord() const {
  platform::json::Record r = platform::json::Record::object();
  r["APIEndpoint"] = APIEndpoint;
  r["ConsoleEndpoint"] = ConsoleEndpoint;
  r["Region"] = Region;
  r["RegionID"] = RegionID;
  r["RegionType"] = RegionType;
  r["IAMEndpoint"] = IAMEndpoint;
  r["IAMToken"] = IAMToken;
  r["IAMRefreshToken"] = IAMRefreshToken;
  r["Account"] = models::ToRecord(Account);
  r["ResourceGroup"] = models::ToRecord(ResourceGroup);
  r["QuorvelTargeted"] = QuorvelTargeted;
  r["PluginRepos"] = models::ToRecord(PluginRepos);
  r["SSLDisabled"] = SSLDisabled;
  r["Locale"] = Locale;
  r["Trace"] = Trace;
  r["ColorEnabled"] = ColorEnabled;
  r["HTTPTimeout"] = HTTPTimeout;
  r["CLIInfoEndpoint"] = CLIInfoEndpoint;
  r["CheckCLIVersionDisabled"] = CheckCLIVersionDisabled;
  r["UsageStatsDisabled"] = UsageStatsDisabled;
  r["SDKVersion"] = SDKVersion;
  // Intervals are stored as whole nanoseconds: one hour is written as 3600000000000.
  r["UpdateCheckInterval"] = UpdateCheckInterval.count();
  r["UpdateRetryCheckInterval"] = UpdateRetryCheckInterval.count();
  r["UpdateNotificationInterval"] = UpdateNotificationInterval.count();
  return r;
}

void MXConfigData::PrepareFullWrite() {
  // Stamped here and not in Marshal, so a save without this call writes the SDKVersion the record
  // already holds.
  SDKVersion = meridex::Version.String();
  rewriteRaw_ = false;
}

platform::Result<std::string> MXConfigData::Marshal() {
  if (rewriteRaw_) return raw.Marshal();
  return FileText(ToRecord());
}

namespace {

void readDuration(platform::json::FieldReader& r, std::string_view key,
                  std::chrono::nanoseconds* out) {
  // Starting from the present count means that a null or wrong-typed member leaves the interval as
  // it was instead of setting it to zero.
  int64_t count = out->count();
  r.Read(key, &count);
  *out = std::chrono::nanoseconds(count);
}

}  // namespace

platform::error MXConfigData::Unmarshal(std::string_view data) {
  bool applied = false;
  platform::error err = decode(data, &applied);
  // Assigned on every call, so an earlier partial read does not linger. Text from which nothing
  // could be applied leaves it false and `raw` untouched.
  partlyRead_ = err && applied;
  if (partlyRead_) {
    // The load answers this failure by writing `raw`, and a later token
    // write starts from it too: the file's members, the bad ones replaced.
    raw.Reset(SalvageMembers(data, ToRecord(), [](std::string_view member) {
      // A fresh record tests one member without disturbing this one. For
      // {"UpdateCheckInterval":"1h","Extra":1}, the string fails as an integer and is replaced by
      // the count ToRecord gives; decode does not read "Extra", so it passes and stays.
      MXConfigData alone;
      bool ignored = false;
      return !alone.decode(member, &ignored);
    }));
    rewriteRaw_ = true;
  }
  // The error is returned even after the repair, since the caller answers it by writing `raw`
  // back.
  if (err) return err;
  raw.Keep(data);
  return nullptr;
}

platform::error MXConfigData::decode(std::string_view data, bool* applied) {
  return ReadRecord(
      data, "MXConfigData",
      [this](platform::json::FieldReader& r) {
        r.Read("APIEndpoint", &APIEndpoint);
        r.Read("ConsoleEndpoint", &ConsoleEndpoint);
        r.Read("Region", &Region);
        r.Read("RegionID", &RegionID);
        r.Read("RegionType", &RegionType);
        r.Read("IAMEndpoint", &IAMEndpoint);
        r.Read("IAMToken", &IAMToken);
        r.Read("IAMRefreshToken", &IAMRefreshToken);
        models::ReadMember(r, "Account", &Account);
        models::ReadMember(r, "ResourceGroup", &ResourceGroup);
        r.Read("QuorvelTargeted", &QuorvelTargeted);
        models::ReadMember(r, "PluginRepos", &PluginRepos);
        r.Read("SSLDisabled", &SSLDisabled);
        r.Read("Locale", &Locale);
        r.Read("Trace", &Trace);
        r.Read("ColorEnabled", &ColorEnabled);
        r.Read("HTTPTimeout", &HTTPTimeout);
        r.Read("CLIInfoEndpoint", &CLIInfoEndpoint);
        r.Read("CheckCLIVersionDisabled", &CheckCLIVersionDisabled);
        r.Read("UsageStatsDisabled", &UsageStatsDisabled);
        r.Read("SDKVersion", &SDKVersion);
        readDuration(r, "UpdateCheckInterval", &UpdateCheckInterval);
        readDuration(r, "UpdateRetryCheckInterval", &UpdateRetryCheckInterval);
        readDuration(r, "UpdateNotificationInterval", &UpdateNotificationInterval);
      },
      applied);
}

}  // namespace core_config
