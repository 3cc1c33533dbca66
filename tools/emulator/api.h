#pragma once

#include <httplib.h>

#include <string>

#include "emulator/store.h"
#include "emulator/tokens.h"

namespace emulator {

inline constexpr char kKeyMediaType[] = "application/vnd.zephra.kms.key+json";
inline constexpr char kPolicyMediaType[] = "application/vnd.zephra.kms.policy+json";
inline constexpr char kCollectionMediaType[] = "application/vnd.zephra.collection+json";
inline constexpr char kInstanceHeader[] = "meridex-instance";

// Writes a refusal in the service's error shape: a collection whose
// resources carry "errorMsg".
void WriteServiceError(httplib::Response& res, int status, const std::string& message);

// The REST interface under /api/v2/: keys, key actions, policies and
// lockers. Every request needs a bearer token of the identity stand-in and
// an instance header holding a UUID; keys and lockers are kept per instance.
class Api {
 public:
  Api(Store& store, const TokenSigner& signer, std::string account_id);

  // Answers one request whose path begins with /api/v2/.
  void Handle(const httplib::Request& req, httplib::Response& res) const;

 private:
  Store& store_;
  const TokenSigner& signer_;
  std::string account_id_;
};

}  // namespace emulator
