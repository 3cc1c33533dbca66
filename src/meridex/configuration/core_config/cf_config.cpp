/*
 * Puts named getters, setters and a few derived questions over a single ConfigStore, the only
 * state the class has. Simple accessors name a CFConfigData member by pointer, while questions and
 * resets that touch several members pass a callback that works on the whole record. The token
 * setters take separate store calls that also need the member's name as text. User details are not
 * stored on their own but decoded from the access token when asked for.
 */
#include "meridex/configuration/core_config/cf_config.h"

#include "meridex/configuration/core_config/token_info.h"

namespace core_config {
namespace {

// Where a new Divov Foundry configuration looks for plug-ins.
constexpr char kCommunityRepoName[] = "CF-Community";
constexpr char kCommunityRepoURL[] = "https://plugins.divovfoundry.org";

}  // namespace

// The defaults are filled in before the store is built, and the persistor is asked only whether
// its file exists. The community repository is added just for a new file; with an existing one
// PluginRepos is left untouched here.
std::shared_ptr<cfConfig> createCFConfigFromPersistor(
    std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError) {
  CFConfigData data;
  data.UAAOAuthClient = "cf";
  data.UAAOAuthClientSecret = "";
  if (!persistor->Exists()) {
    data.PluginRepos = std::vector<models::PluginRepo>{{kCommunityRepoName, kCommunityRepoURL}};
  }
  // The persistor is moved away here, so the Exists call has to come earlier; that call also means
  // it must not be null.
  return std::make_shared<cfConfig>(std::move(data), std::move(persistor), std::move(onError));
}

cfConfig::cfConfig(CFConfigData data, std::shared_ptr<configuration::Persistor> persistor,
                   ErrorHandler onError)
    : store_(std::move(data), std::move(persistor), std::move(onError)) {}

// This and the getters after it return by value, so a result already handed out does not follow
// later setters.
std::string cfConfig::APIEndpoint() { return store_.get(&CFConfigData::Target); }
std::string cfConfig::APIVersion() { return store_.get(&CFConfigData::APIVersion); }
// The stored member is called AuthorizationEndpoint; SetAuthenticationEndpoint writes the same
// one.
std::string cfConfig::AuthenticationEndpoint() {
  return store_.get(&CFConfigData::AuthorizationEndpoint);
}
models::OrganizationFields cfConfig::CurrentOrganization() {
  return store_.get(&CFConfigData::OrganizationFields);
}
models::SpaceFields cfConfig::CurrentSpace() { return store_.get(&CFConfigData::SpaceFields); }
std::string cfConfig::DopplerEndpoint() { return store_.get(&CFConfigData::DopplerEndpoint); }
std::string cfConfig::LoggregatorEndpoint() {
  return store_.get(&CFConfigData::LoggregatorEndpoint);
}
std::string cfConfig::MinCFCLIVersion() { return store_.get(&CFConfigData::MinCLIVersion); }
std::string cfConfig::MinRecommendedCFCLIVersion() {
  return store_.get(&CFConfigData::MinRecommendedCLIVersion);
}
std::string cfConfig::RoutingAPIEndpoint() { return store_.get(&CFConfigData::RoutingAPIEndpoint); }
std::string cfConfig::SSHOAuthClient() { return store_.get(&CFConfigData::SSHOAuthClient); }
std::string cfConfig::UAAEndpoint() { return store_.get(&CFConfigData::UaaEndpoint); }
std::string cfConfig::UAARefreshToken() { return store_.get(&CFConfigData::RefreshToken); }
std::string cfConfig::UAAToken() { return store_.get(&CFConfigData::AccessToken); }

// A target without a version answers false, so both SetAPIEndpoint and SetAPIVersion are needed
// after UnsetAPI.
bool cfConfig::HasAPIEndpoint() {
  return store_.read(
      [](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
bool cfConfig::HasTargetedOrganization() {
  return store_.read([](const CFConfigData& d) {
    return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty();
  });
}
bool cfConfig::HasTargetedSpace() {
  return store_.read([](const CFConfigData& d) {
    return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty();
  });
}
// Only the presence of a token is tested. It is not decoded or checked for expiry, so an expired
// token still answers true.
bool cfConfig::IsLoggedIn() {
  return store_.read([](const CFConfigData& d) { return !d.AccessToken.empty(); });
}

// Decoded afresh on each call, as in the two methods below, so the answer follows the stored token
// and needs no update of its own when the token changes.
std::string cfConfig::UserEmail() {
  return store_.read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Email; });
}
std::string cfConfig::UserGUID() {
  return store_.read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
}
std::string cfConfig::Username() {
  return store_.read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Username; });
}

// Changes the target alone. The version and service endpoints of an earlier target stay until they
// are set or UnsetAPI is called, and HasAPIEndpoint can answer true meanwhile.
void cfConfig::SetAPIEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::Target, endpoint);
}
void cfConfig::SetAPIVersion(const std::string& version) {
  store_.set(&CFConfigData::APIVersion, version);
}
void cfConfig::SetAuthenticationEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::AuthorizationEndpoint, endpoint);
}
void cfConfig::SetDopplerEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::DopplerEndpoint, endpoint);
}
void cfConfig::SetLoggregatorEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::LoggregatorEndpoint, endpoint);
}
void cfConfig::SetMinCFCLIVersion(const std::string& version) {
  store_.set(&CFConfigData::MinCLIVersion, version);
}
void cfConfig::SetMinRecommendedCFCLIVersion(const std::string& version) {
  store_.set(&CFConfigData::MinRecommendedCLIVersion, version);
}
// Leaves the space as it is, so one chosen under the previous organisation remains until SetSpace
// or ClearSession.
void cfConfig::SetOrganization(const models::OrganizationFields& organization) {
  store_.set(&CFConfigData::OrganizationFields, organization);
}
void cfConfig::SetRoutingAPIEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::RoutingAPIEndpoint, endpoint);
}
void cfConfig::SetSSHOAuthClient(const std::string& client) {
  store_.set(&CFConfigData::SSHOAuthClient, client);
}
void cfConfig::SetSpace(const models::SpaceFields& space) {
  store_.set(&CFConfigData::SpaceFields, space);
}
void cfConfig::SetUAAEndpoint(const std::string& endpoint) {
  store_.set(&CFConfigData::UaaEndpoint, endpoint);
}
void cfConfig::SetSSLDisabled(bool disabled) { store_.set(&CFConfigData::SSLDisabled, disabled); }
void cfConfig::SetTrace(const std::string& trace) { store_.set(&CFConfigData::Trace, trace); }
// Kept as text, unlike the boolean SSLDisabled, so an empty value can be told from a stated one.
void cfConfig::SetColorEnabled(const std::string& enabled) {
  store_.set(&CFConfigData::ColorEnabled, enabled);
}
void cfConfig::SetLocale(const std::string& locale) { store_.set(&CFConfigData::Locale, locale); }

// The pointer and the string must denote the same member. StoreRefreshedUAATokens repeats the
// pair, so a rename has to reach both places.
void cfConfig::SetUAAToken(const std::string& token) {
  store_.setRaw(&CFConfigData::AccessToken, "AccessToken", token);
}
// Hands both tokens to the store in one call and returns its verdict unchanged. The last three
// arguments are all strings, so the compiler would not notice if `used` and the new tokens changed
// places.
TokenStore cfConfig::StoreRefreshedUAATokens(const std::string& used, const std::string& token,
                                             const std::string& refreshToken) {
  return store_.storeTokens(&CFConfigData::AccessToken, "AccessToken", &CFConfigData::RefreshToken,
                            "RefreshToken", used, token, refreshToken);
}
void cfConfig::SetUAARefreshToken(const std::string& token) {
  store_.setRaw(&CFConfigData::RefreshToken, "RefreshToken", token);
}

// One write callback covers all four members, where separate setters would store states in
// between, such as no token but an old organisation. The API endpoints stay, so a new login can
// use the same target.
void cfConfig::ClearSession() {
  store_.write([](CFConfigData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

// The counterpart of ClearSession: tokens, organisation and space stay, so IsLoggedIn can still be
// true while HasAPIEndpoint is false. The SSH client and the minimum CLI versions are kept as
// well.
void cfConfig::UnsetAPI() {
  store_.write([](CFConfigData& d) {
    d.APIVersion.clear();
    d.Target.clear();
    d.AuthorizationEndpoint.clear();
    d.UaaEndpoint.clear();
    d.RoutingAPIEndpoint.clear();
    d.LoggregatorEndpoint.clear();
    d.DopplerEndpoint.clear();
  });
}

}  // namespace core_config
