// vornix-emulator: a local stand-in of the Vornix service and the identity
// token service, for demos and end-to-end tests without a cloud account.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "emulator/api.h"
#include "emulator/certificate.h"
#include "emulator/crypto.h"
#include "emulator/identity.h"
#include "emulator/options.h"
#include "emulator/server.h"
#include "emulator/state_database.h"
#include "emulator/state_file.h"
#include "emulator/store.h"
#include "emulator/tokens.h"

namespace {

constexpr char kAccountId[] = "local-account";

int Die(const std::string& text, int code = 1) {
  std::cerr << "vornix-emulator: " << text << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace emulator;
  // Every thread leaves SIGINT and SIGTERM to the main thread, which waits
  // for them. A shell starts background jobs with SIGINT ignored, and an
  // ignored signal never reaches sigwait, so take both back first.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto [opts, err] =
      ParseOptions(std::vector<std::string>(argv + 1, argv + argc), [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return std::string(v ? v : "");
      });
  if (err) return Die(err.text, 2);
  if (opts.help) {
    std::cout << Usage();
    return 0;
  }

  if (opts.version) {
    std::cout << VersionLine();
    return 0;
  }

  const Clock& clock = SystemClock();
  auto [store, store_err] = OpenState(clock, opts.state_file, opts.seed_file, opts.deterministic);
  if (store_err) return Die(store_err.text);
  auto [instance, instance_err] = store->DefaultInstance(opts.instance);
  if (instance_err) return Die(instance_err.text);

  ServerConfig config;
  config.plain_http = opts.plain_http;
  config.port = opts.port;
  if (!opts.plain_http) {
    if (!opts.cert_file.empty()) {
      auto [cert, cert_err] = ReadFile(opts.cert_file);
      if (cert_err) return Die(cert_err.text);
      auto [key, key_err] = ReadFile(opts.key_file);
      if (key_err) return Die(key_err.text);
      config.tls = {cert, key};
    } else {
      auto generated = GenerateSelfSigned();
      if (!generated) return Die("cannot generate a TLS certificate");
      config.tls = *generated;
      if (!opts.cert_out.empty()) {
        if (Error write_err = WriteFileAtomic(opts.cert_out, config.tls.certificate_pem)) {
          return Die(write_err.text);
        }
      }
    }
  }

  TokenSigner signer(RandomBytes(32), clock);
  IdentitySettings identity_settings;
  identity_settings.api_key = opts.api_key;
  identity_settings.username = opts.username;
  identity_settings.password = opts.password;
  identity_settings.client_id = opts.client_id;
  identity_settings.client_secret = opts.client_secret;
  identity_settings.account_id = kAccountId;
  identity_settings.access_ttl = std::chrono::seconds(opts.token_ttl);
  Identity identity(identity_settings, signer, clock);
  Api api(*store, signer, kAccountId);

  Server server(config, api, identity);
  if (Error start_err = server.Start()) return Die(start_err.text);
  // A key the user chose is theirs to know; only the demo default is shown.
  std::cout << "vornix-emulator listening on " << server.url()
            << " api-key=" << (opts.api_key_given ? "(given)" : opts.api_key)
            << " instance=" << instance << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  std::cerr << "vornix-emulator: stopped on " << (signal_number == SIGINT ? "SIGINT" : "SIGTERM")
            << "\n";
  return 0;
}
