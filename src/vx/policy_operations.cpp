/*
 * Reads and sets a key's rotation policy. Both calls check their arguments, send the request,
 * decode the answer as a collection and return its first policy; a failed check or request returns
 * its error with a default Policy.
 */
#include "vx/api.h"

namespace vx {

namespace http = platform::http;
using platform::error;
using platform::Result;

Result<Policy> API::GetPolicy(const http::Context& ctx, const std::string& id) {
  if (error err = checkID(id, "key ID")) return {Policy{}, err};
  Policies policies;
  error err = doPolicyHTTPRequest(ctx, "GET", "keys", id, "policies", {}, nullptr, nullptr,
                                  Into("Policies", &policies));
  if (err) return {Policy{}, err};
  // A successful answer with an empty list still ends in an error here.
  return firstResource(policies.Policies, "policy");
}

Result<Policy> API::SetPolicy(const http::Context& ctx, const std::string& id, PreferReturn prefer,
                              int64_t interval) {
  if (error err = checkID(id, "key ID")) return {Policy{}, err};
  // Done before the request is built, so an unknown preference sends nothing.
  auto [header, err] = preferHeader(prefer);
  if (err) return {Policy{}, err};
  Policy policy;
  policy.Type = kPolicyMediaType;
  policy.Rotation.Interval = interval;
  Policies request;
  // The service expects the key collection type here, not the policy type.
  request.Metadata.CollectionType = kKeyMediaType;
  request.Metadata.NumberOfPolicies = 1;
  // The list is unset until emplace creates it; NumberOfPolicies above states the one entry added
  // here.
  request.Policies.emplace().push_back(std::move(policy));
  platform::json::Record body = request.ToJSON();

  Policies answer;
  err = doPolicyHTTPRequest(ctx, "PUT", "keys", id, "policies", {}, &header, &body,
                            Into("Policies", &answer));
  if (err) return {Policy{}, err};
  return firstResource(answer.Policies, "policy");
}

}  // namespace vx
