/*
 * Serves the main configuration record from a ConfigStore, which loads it on first use and guards
 * it with a lock. Plain setters are full writes, which rebuild the file from the record, while the
 * token setters are raw writes that keep members the record does not know. Queries such as
 * CloudName and IsLoggedIn are worked out from stored fields at each call. Functions passed to the
 * store run under its lock, which is not recursive, so they must work on the record given and
 * never call back into the repository.
 */
#include "meridex/configuration/core_config/mx_config.h"

#include <algorithm>

#include "meridex/configuration/core_config/case_fold.h"
#include "meridex/configuration/core_config/token_info.h"

namespace core_config {

// The store keeps a second copy of this fresh record as the starting point for reading the file
// again in storeTokens.
mxConfig::mxConfig(std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError)
    : store_(MXConfigData(), std::move(persistor), std::move(onError)) {}

std::string mxConfig::APIEndpoint() { return store_.get(&MXConfigData::APIEndpoint); }
std::string mxConfig::CLIInfoEndpoint() { return store_.get(&MXConfigData::CLIInfoEndpoint); }
bool mxConfig::CheckCLIVersionDisabled() {
  return store_.get(&MXConfigData::CheckCLIVersionDisabled);
}
std::string mxConfig::ColorEnabled() { return store_.get(&MXConfigData::ColorEnabled); }
std::string mxConfig::ConsoleEndpoint() { return store_.get(&MXConfigData::ConsoleEndpoint); }
models::Account mxConfig::CurrentAccount() { return store_.get(&MXConfigData::Account); }
models::ResourceGroup mxConfig::CurrentResourceGroup() {
  return store_.get(&MXConfigData::ResourceGroup);
}
int64_t mxConfig::HTTPTimeout() { return store_.get(&MXConfigData::HTTPTimeout); }
bool mxConfig::HasTargetedQuorvel() { return store_.get(&MXConfigData::QuorvelTargeted); }
std::string mxConfig::IAMEndpoint() { return store_.get(&MXConfigData::IAMEndpoint); }
std::string mxConfig::IAMRefreshToken() { return store_.get(&MXConfigData::IAMRefreshToken); }
std::string mxConfig::IAMToken() { return store_.get(&MXConfigData::IAMToken); }
bool mxConfig::IsSSLDisabled() { return store_.get(&MXConfigData::SSLDisabled); }
std::string mxConfig::Locale() { return store_.get(&MXConfigData::Locale); }
std::string mxConfig::SDKVersion() { return store_.get(&MXConfigData::SDKVersion); }
std::string mxConfig::Trace() { return store_.get(&MXConfigData::Trace); }
std::chrono::nanoseconds mxConfig::UpdateCheckInterval() {
  return store_.get(&MXConfigData::UpdateCheckInterval);
}
std::chrono::nanoseconds mxConfig::UpdateNotificationInterval() {
  return store_.get(&MXConfigData::UpdateNotificationInterval);
}
std::chrono::nanoseconds mxConfig::UpdateRetryCheckInterval() {
  return store_.get(&MXConfigData::UpdateRetryCheckInterval);
}
bool mxConfig::UsageStatsDisabled() { return store_.get(&MXConfigData::UsageStatsDisabled); }

models::Region mxConfig::CurrentRegion() {
  // The three fields are copied in one read, so a concurrent SetRegion can't leave a new ID beside
  // an old name.
  return store_.read([](const MXConfigData& d) {
    return models::Region{d.RegionID, d.Region, d.RegionType};
  });
}

std::vector<models::PluginRepo> mxConfig::PluginRepos() {
  return store_.read([](const MXConfigData& d) {
    // A list that was never set reads as empty, so callers can't tell it from a list whose last
    // entry was removed.
    return d.PluginRepos.value_or(std::vector<models::PluginRepo>{});
  });
}

bool mxConfig::HasAPIEndpoint() { return !APIEndpoint().empty(); }
bool mxConfig::HasTargetedAccount() { return !CurrentAccount().GUID.empty(); }
bool mxConfig::HasTargetedResourceGroup() {
  // One copy serves both tests, so they see the same group. A group with GUID "g1" and an empty
  // name is not targeted.
  models::ResourceGroup group = CurrentResourceGroup();
  return !group.GUID.empty() && !group.Name.empty();
}
bool mxConfig::IsLoggedIn() { return !IAMToken().empty(); }
std::string mxConfig::CloudType() { return CurrentRegion().Type; }

// Derives the cloud from a region ID of exactly three colon-separated parts. "zephra:yp:r" gives
// "meridex", "zephra:ys1:r" gives "staging" and "other:x:r" gives "other". An ID such as
// "zephra:yp" has two parts and gives an empty name, as does "zephra:zz:r".
std::string mxConfig::CloudName() {
  std::string id = CurrentRegion().ID;
  if (id.empty()) return "";
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type colon = id.find(':', start);
    // For the last part `colon` is npos, so the count is huge and substr stops at the end of the
    // string. A trailing colon therefore adds an empty part: "a:b:" has three.
    parts.push_back(id.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3) return "";
  if (parts[0] != "zephra") return parts[0];
  if (parts[1] == "yp") return "meridex";
  // rfind from position 0 can match only at the start, so this is a prefix test: "ys" and "ys1"
  // pass, "xys" does not.
  if (parts[1].rfind("ys", 0) == 0) return "staging";
  return "";
}

std::string mxConfig::UserEmail() {
  // The claims are decoded from the stored token at each call and not cached, so a new token takes
  // effect at once.
  return store_.read([](const MXConfigData& d) { return NewIAMTokenInfo(d.IAMToken).UserEmail; });
}
std::string mxConfig::IAMID() {
  return store_.read([](const MXConfigData& d) { return NewIAMTokenInfo(d.IAMToken).IAMID; });
}
std::string mxConfig::OrloAccountID() { return NewIAMTokenInfo(IAMToken()).Accounts.OrloAccountID; }

std::pair<models::PluginRepo, bool> mxConfig::PluginRepo(const std::string& name) {
  // The loop runs over a copy of the list, so no lock is held while names are compared. The first
  // match ignoring case wins, and the bool tells a miss from a repository with empty fields.
  for (const models::PluginRepo& repo : PluginRepos()) {
    if (EqualFold(repo.Name, name)) return {repo, true};
  }
  return {models::PluginRepo{}, false};
}

void mxConfig::SetAPIEndpoint(const std::string& endpoint) {
  store_.set(&MXConfigData::APIEndpoint, endpoint);
}
void mxConfig::SetAccount(const models::Account& account) {
  store_.set(&MXConfigData::Account, account);
}
void mxConfig::SetQuorvelTargeted(bool targeted) {
  store_.set(&MXConfigData::QuorvelTargeted, targeted);
}
void mxConfig::SetCLIInfoEndpoint(const std::string& endpoint) {
  store_.set(&MXConfigData::CLIInfoEndpoint, endpoint);
}
void mxConfig::SetCheckCLIVersionDisabled(bool disabled) {
  store_.set(&MXConfigData::CheckCLIVersionDisabled, disabled);
}
void mxConfig::SetColorEnabled(const std::string& enabled) {
  store_.set(&MXConfigData::ColorEnabled, enabled);
}
void mxConfig::SetConsoleEndpoint(const std::string& endpoint) {
  store_.set(&MXConfigData::ConsoleEndpoint, endpoint);
}
void mxConfig::SetHTTPTimeout(int64_t timeout) { store_.set(&MXConfigData::HTTPTimeout, timeout); }
void mxConfig::SetIAMEndpoint(const std::string& endpoint) {
  store_.set(&MXConfigData::IAMEndpoint, endpoint);
}
void mxConfig::SetLocale(const std::string& locale) { store_.set(&MXConfigData::Locale, locale); }
void mxConfig::SetResourceGroup(const models::ResourceGroup& group) {
  store_.set(&MXConfigData::ResourceGroup, group);
}
void mxConfig::SetSSLDisabled(bool disabled) { store_.set(&MXConfigData::SSLDisabled, disabled); }
void mxConfig::SetTrace(const std::string& trace) { store_.set(&MXConfigData::Trace, trace); }
void mxConfig::SetUpdateCheckInterval(std::chrono::nanoseconds interval) {
  store_.set(&MXConfigData::UpdateCheckInterval, interval);
}
void mxConfig::SetUpdateNotificationInterval(std::chrono::nanoseconds interval) {
  store_.set(&MXConfigData::UpdateNotificationInterval, interval);
}
void mxConfig::SetUpdateRetryCheckInterval(std::chrono::nanoseconds interval) {
  store_.set(&MXConfigData::UpdateRetryCheckInterval, interval);
}
void mxConfig::SetUsageStatsDisabled(bool disabled) {
  store_.set(&MXConfigData::UsageStatsDisabled, disabled);
}

void mxConfig::SetIAMToken(const std::string& token) {
  // The field pointer and the key must name the same member: one updates the record, the other
  // `raw`, and only `raw` is saved.
  store_.setRaw(&MXConfigData::IAMToken, "IAMToken", token);
}
TokenStore mxConfig::StoreRefreshedIAMTokens(const std::string& used, const std::string& token,
                                             const std::string& refreshToken) {
  // The access token's field and key come first, then the refresh token's; both fields are
  // strings, so a swap would compile. If `used` is "r1" but the file now holds "r2", nothing is
  // written and the record takes the file's content.
  return store_.storeTokens(&MXConfigData::IAMToken, "IAMToken", &MXConfigData::IAMRefreshToken,
                            "IAMRefreshToken", used, token, refreshToken);
}
void mxConfig::SetIAMRefreshToken(const std::string& token) {
  store_.setRaw(&MXConfigData::IAMRefreshToken, "IAMRefreshToken", token);
}

void mxConfig::SetRegion(const models::Region& region) {
  // Setting the three fields in one write gives one save, so the file never holds a half-changed
  // region.
  store_.write([&region](MXConfigData& d) {
    d.RegionID = region.ID;
    d.Region = region.Name;
    d.RegionType = region.Type;
  });
}

void mxConfig::SetPluginRepo(const models::PluginRepo& repo) {
  store_.write([&repo](MXConfigData& d) {
    // The list must exist before push_back, as an empty optional can't be dereferenced. Names are
    // not checked: adding "a" twice stores two entries, and PluginRepo finds the first.
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}

void mxConfig::UnsetPluginRepo(const std::string& name) {
  store_.write([&name](MXConfigData& d) {
    // This return leaves only the change function; the store still stamps and saves the record.
    if (!d.PluginRepos) return;
    const std::string wanted = ToLower(name);
    auto found =
        std::find_if(d.PluginRepos->begin(), d.PluginRepos->end(),
                     [&](const models::PluginRepo& r) { return ToLower(r.Name) == wanted; });
    // erase must not be given end(), so an unknown name changes nothing. Only the first match
    // goes: of "Repo" and "repo", removing "REPO" leaves the second.
    if (found != d.PluginRepos->end()) d.PluginRepos->erase(found);
  });
}

void mxConfig::ClearSession() {
  // One full write clears both tokens together with what was chosen under them, so no save holds a
  // token without its account. Region and endpoints stay, ready for the next login.
  store_.write([](MXConfigData& d) {
    d.IAMToken.clear();
    d.IAMRefreshToken.clear();
    d.Account = {};
    d.ResourceGroup = {};
  });
}

void mxConfig::UnsetAPI() {
  // The tokens, account and resource group are untouched, so IsLoggedIn answers as before, while
  // CloudName and CloudType turn empty with the region.
  store_.write([](MXConfigData& d) {
    d.APIEndpoint.clear();
    d.Region.clear();
    d.RegionID.clear();
    d.RegionType.clear();
    d.ConsoleEndpoint.clear();
    d.IAMEndpoint.clear();
  });
}

}  // namespace core_config
