#pragma once

#include <functional>
#include <string>
#include <vector>

#include "emulator/error.h"

namespace emulator {

// The default API key of the local demo; printed at start-up and meant to
// be replaced with --api-key or VORNIX_EMULATOR_API_KEY anywhere it matters.
inline constexpr char kDemoApiKey[] = "vornix-emulator-local-demo-key";

struct Options {
  int port = 9443;
  bool plain_http = false;
  std::string cert_file;  // with key_file: serve this certificate
  std::string key_file;
  std::string cert_out;  // where to write the generated certificate
  std::string api_key = kDemoApiKey;
  bool api_key_given = false;
  std::string username = "developer@example.com";
  std::string password;
  std::string client_id;
  std::string client_secret;
  std::string instance;
  std::string seed_file;
  std::string state_file;
  bool deterministic = false;
  int token_ttl = 3600;
  bool help = false;
  bool version = false;
};

// Reads the command line (without the program name) and the settings' environment
// variables, looked up through `getenv` (empty counts as unset). A flag wins over its variable.
Result<Options> ParseOptions(const std::vector<std::string>& args,
                             const std::function<std::string(const std::string&)>& getenv);

// The --help text.
std::string Usage();

// The --version line: the program's name and the project's version.
std::string VersionLine();

}  // namespace emulator
