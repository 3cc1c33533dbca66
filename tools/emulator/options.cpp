/*
 * Turns environment variables and command-line arguments into one Options value. ParseOptions
 * starts from the defaults, lays non-empty variables over them, then lets the arguments overwrite
 * both, and checks combinations of options only at the end, so the order of the arguments does not
 * matter to those checks. The first problem found ends the parse with an error that points to
 * --help.
 */
#include "emulator/options.h"

#include <algorithm>

#include "emulator/ids.h"

namespace emulator {
namespace {

// Status 2 is no HTTP status here; it only has to be non-zero for the Error to count as a failure.
Error BadUsage(const std::string& text) { return Fail(2, text + " (see --help)"); }

// Accepts plain decimal digits within low to high, both included, and leaves `out` untouched on
// refusal. Signs and spaces are refused, while leading zeros pass: "0080" gives 80.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  // Nine digits are at most 999999999, which fits a 32-bit int, so std::stoi below cannot throw.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  int v = std::stoi(text);
  if (v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

std::string Usage() {
  return R"(Usage: vornix-emulator [options]

A local stand-in of the Vornix key service (/api/v2/) and of the identity
token service (/identity/token), on 127.0.0.1 only.

  --port N             port to listen on (default 9443; 0 picks a free one)
  --http               serve plain HTTP instead of HTTPS
  --cert FILE          serve this PEM certificate (with --key) instead of a generated one
  --key FILE           the PEM private key of --cert
  --cert-out FILE      write the generated certificate here, for clients to trust
  --api-key KEY        API key that logs in (env VORNIX_EMULATOR_API_KEY;
                       default: the printed demo key)
  --user NAME          user name in tokens and for the password grant
                       (env VORNIX_EMULATOR_USER; default developer@example.com)
  --password PASSWORD  enables the password grant (env VORNIX_EMULATOR_PASSWORD)
  --client-id ID       Basic client ID token requests must present
                       (env VORNIX_EMULATOR_CLIENT_ID; default: any)
  --client-secret S    its secret (env VORNIX_EMULATOR_CLIENT_SECRET)
  --instance UUID      the instance shown at start-up (default: the first
                       seeded one, else a new one)
  --seed FILE          load instances, keys and policies from FILE
  --state FILE         keep everything in the SQLite database FILE across
                       restarts (a JSON state file is imported once)
  --deterministic      repeatable IDs
  --token-ttl SECONDS  lifetime of access tokens (default 3600)
  --help               this text
  --version            the version of this program
)";
}

std::string VersionLine() {
  return std::string("vornix-emulator ") + VORNIX_EMULATOR_VERSION + "\n";
}

Result<Options> ParseOptions(const std::vector<std::string>& args,
                             const std::function<std::string(const std::string&)>& getenv) {
  Options o;
  struct Setting {
    const char* env;
    std::string* value;
  };
  // Each row ties a variable to the field it fills; the pointers lead into `o`, so the loop writes
  // straight into the result.
  for (const Setting& s : {Setting{"VORNIX_EMULATOR_API_KEY", &o.api_key},
                           Setting{"VORNIX_EMULATOR_USER", &o.username},
                           Setting{"VORNIX_EMULATOR_PASSWORD", &o.password},
                           Setting{"VORNIX_EMULATOR_CLIENT_ID", &o.client_id},
                           Setting{"VORNIX_EMULATOR_CLIENT_SECRET", &o.client_secret}}) {
    std::string v = getenv(s.env);
    if (!v.empty()) *s.value = v;
  }
  // A key from the environment counts as given, which keeps it out of the start-up line. This must
  // run before the arguments are read, since --api-key sets the flag itself.
  o.api_key_given = o.api_key != kDemoApiKey;

  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inline_value = false;
    // Splits at the first '=' only, so --password=a=b yields the value "a=b". Names without the
    // leading "--" are not split, so "-h=1" ends up as an unknown option.
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    if (name == "--http" || name == "--deterministic" || name == "--help" || name == "-h" ||
        name == "--version") {
      if (inline_value) return {o, BadUsage(name + " takes no value")};
      if (name == "--http") o.plain_http = true;
      if (name == "--deterministic") o.deterministic = true;
      if (name == "--help" || name == "-h") o.help = true;
      if (name == "--version") o.version = true;
      continue;
    }
    static const char* const kValued[] = {
        "--port",     "--token-ttl", "--cert",     "--key",       "--cert-out",
        "--api-key",  "--user",      "--password", "--client-id", "--client-secret",
        "--instance", "--seed",      "--state"};
    // Names are checked before a value is taken, so an unknown last argument is reported as
    // unknown, not as lacking a value. A name added to this list needs its own branch below, or
    // its value lands in state_file.
    if (std::none_of(std::begin(kValued), std::end(kValued),
                     [&](const char* known) { return name == known; })) {
      return {o, BadUsage("unknown option " + name)};
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) return {o, BadUsage(name + " needs a value")};
      // Advancing `i` here keeps the loop from reading the value as the next option.
      value = args[++i];
    }
    if (name == "--port") {
      if (!ParseInt(value, 0, 65535, o.port)) return {o, BadUsage("--port must be 0 to 65535")};
    } else if (name == "--token-ttl") {
      if (!ParseInt(value, 60, 86400 * 7, o.token_ttl)) {
        return {o, BadUsage("--token-ttl must be 60 to 604800 seconds")};
      }
    } else if (name == "--cert") {
      o.cert_file = value;
    } else if (name == "--key") {
      o.key_file = value;
    } else if (name == "--cert-out") {
      o.cert_out = value;
    } else if (name == "--api-key") {
      o.api_key = value;
      // Set even when the value equals the demo key, because the user typed it.
      o.api_key_given = true;
    } else if (name == "--user") {
      o.username = value;
    } else if (name == "--password") {
      o.password = value;
    } else if (name == "--client-id") {
      o.client_id = value;
    } else if (name == "--client-secret") {
      o.client_secret = value;
    } else if (name == "--instance") {
      if (!IsUuid(value)) return {o, BadUsage("--instance must be a UUID")};
      // Instance IDs are kept in lower case, so an upper-case spelling finds the same instance.
      o.instance = LowerCase(value);
    } else if (name == "--seed") {
      o.seed_file = value;
    } else {
      // Only --state can reach this branch, as the list above has refused unknown names.
      o.state_file = value;
    }
  }
  // True when exactly one of the two is set; both or neither pass.
  if (o.cert_file.empty() != o.key_file.empty()) {
    return {o, BadUsage("--cert and --key go together")};
  }
  // A lone --key was refused above, so testing cert_file covers the pair.
  if (o.plain_http && (!o.cert_file.empty() || !o.cert_out.empty())) {
    return {o, BadUsage("--http serves no certificate")};
  }
  if (!o.cert_file.empty() && !o.cert_out.empty()) {
    return {o, BadUsage("--cert-out writes a generated certificate; --cert gives one")};
  }
  // An empty variable is skipped, so only an explicit empty --api-key gets here.
  if (o.api_key.empty()) return {o, BadUsage("the API key must not be empty")};
  if (o.client_secret.size() && o.client_id.empty()) {
    return {o, BadUsage("--client-secret needs --client-id")};
  }
  return {o, {}};
}

}  // namespace emulator
