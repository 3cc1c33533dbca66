/*
 * Sends the locker requests through doHTTPRequest and hands back the decoded result together with
 * the error. Parameters without a name take no part in the request. A result is returned even when
 * the call fails, so callers have to look at the error first.
 */
#include "vx/api.h"

namespace vx {

namespace http = platform::http;
using platform::error;
using platform::Result;

// The expiration comes before the retrieval count, and both are int64_t, so swapped arguments
// still compile.
Result<LockerMetadata> API::CreateLocker(const http::Context& ctx, const std::string&,
                                         int64_t expiration, int64_t maxRetrievals) {
  LockerCreateRequest request;
  request.MaxAllowedRetrievals = maxRetrievals;
  request.ExpiresInSeconds = expiration;
  platform::json::Record body = request.ToJSON();
  LockerMetadata locker;
  error err = doHTTPRequest(ctx, "POST", "lockers", "", {}, nullptr, &body,
                            Into("LockerMetadata", &locker));
  return {std::move(locker), err};
}

Result<LockerKeyResponse> API::GetLockerTransportKey(const http::Context& ctx, const std::string&,
                                                     const std::string& lockerID) {
  // Runs first because the ID becomes part of the path; a refused ID sends nothing.
  if (error err = checkID(lockerID, "locker ID")) return {LockerKeyResponse{}, err};
  LockerKeyResponse key;
  error err = doHTTPRequest(ctx, "GET", "lockers", lockerID, {}, nullptr, nullptr,
                            Into("LockerKeyResponse", &key));
  return {std::move(key), err};
}

Result<std::vector<LockerMetadata>> API::GetLockerMetadata(const http::Context& ctx,
                                                           const std::string&, const std::string&) {
  std::vector<LockerMetadata> lockers;
  // The service answers with a bare array of lockers.
  Decoder dest = [&lockers](std::string_view body) -> error {
    auto [doc, err] = platform::json::ParseValue(body);
    if (err) return err;
    // A body of null gives an empty list without an error.
    if (doc.is_null()) return nullptr;
    platform::json::FieldReader reader(doc, "LockerMetadata", "vx.LockerMetadata");
    // A body that is not an array, such as an object, ends up as an error in reader.err().
    reader.Elements("[]vx.LockerMetadata", "LockerMetadata", "vx.LockerMetadata",
                    [&lockers](platform::json::FieldReader& element, size_t) {
                      lockers.emplace_back().ReadJSON(element);
                    });
    return reader.err();
  };
  // dest holds a reference to lockers, which must therefore live until the call returns.
  error err = doHTTPRequest(ctx, "GET", "lockers", "", {}, nullptr, nullptr, dest);
  return {std::move(lockers), err};
}

}  // namespace vx
