// vornix-emulator: a local stand-in of the Vornix service and the identity
// token service, for demos and end-to-end tests without a cloud account.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "emulator/api.h"
#include "emulator/certificate.h"
#include "emulator/crypto.h"
#include "emulator/identity.h"
#include "emulator/options.h"
#include "emulator/server.h"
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

  const Clock& clock = SystemClock();
  IdSource ids(opts.deterministic);
  StoreData data;
  bool resume = !opts.state_file.empty() && std::filesystem::exists(opts.state_file);
  std::string source = resume ? opts.state_file : opts.seed_file;
  if (!source.empty()) {
    auto [text, read_err] = ReadFile(source);
    if (read_err) return Die(read_err.text);
    auto [parsed, parse_err] = ParseState(text, ids, clock);
    if (parse_err) return Die(source + ": " + parse_err.text);
    data = std::move(parsed);
  }
  if (!opts.instance.empty()) data.default_instance = opts.instance;
  if (data.default_instance.empty()) data.default_instance = ids.Next();
  data.instances[data.default_instance];

  Store::Saver saver;
  if (!opts.state_file.empty()) {
    std::string path = opts.state_file;
    saver = [path](const StoreData& d, uint64_t counter) {
      Error err = WriteFileAtomic(path, SerializeState(d, counter));
      if (err) std::cerr << "vornix-emulator: " << err.text << "\n";
      return err;
    };
    // Written at once, so that a state file that cannot be written stops the start.
    if (Error save_err = saver(data, ids.counter())) return 1;
  }
  std::string instance = data.default_instance;
  Store store(clock, ids, std::move(data), saver);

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
  Api api(store, signer, kAccountId);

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
