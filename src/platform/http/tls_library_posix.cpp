#include <dlfcn.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/once.h"
#include "platform/http/tls_library.h"

namespace platform::http {
namespace {

Result<const TlsLibrary*> Open() {
  // libssl brings libcrypto with it; symbols of both are found through it.
  void* handle = dlopen("libssl.so.3", RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    return {nullptr, error::New(std::string("OpenSSL could not be loaded: ") + dlerror())};
  }
  static TlsLibrary library;
  std::string missing;
  auto bind = [&](auto& field, const char* name) {
    void* symbol = dlsym(handle, name);
    if (!symbol && missing.empty()) missing = name;
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(symbol);
  };
#define VX_BIND(name) bind(library.name, #name)
  VX_BIND(TLS_client_method);
  VX_BIND(SSL_CTX_new);
  VX_BIND(SSL_CTX_free);
  VX_BIND(SSL_CTX_ctrl);
  VX_BIND(SSL_CTX_set_options);
  VX_BIND(SSL_CTX_set_verify);
  VX_BIND(SSL_CTX_set_default_verify_paths);
  VX_BIND(SSL_new);
  VX_BIND(SSL_free);
  VX_BIND(SSL_set_fd);
  VX_BIND(SSL_ctrl);
  VX_BIND(SSL_set1_host);
  VX_BIND(SSL_get0_param);
  VX_BIND(X509_VERIFY_PARAM_set1_ip_asc);
  VX_BIND(X509_VERIFY_PARAM_set_hostflags);
  VX_BIND(SSL_connect);
  VX_BIND(SSL_read);
  VX_BIND(SSL_write);
  VX_BIND(SSL_get_error);
  VX_BIND(SSL_get_verify_result);
  VX_BIND(X509_verify_cert_error_string);
  VX_BIND(ERR_get_error);
  VX_BIND(ERR_error_string_n);
  VX_BIND(ERR_clear_error);
#undef VX_BIND
  if (!missing.empty()) {
    dlclose(handle);
    return {nullptr, error::New("OpenSSL could not be loaded: missing function " + missing)};
  }
  // The library stays open for the rest of the process.
  return {&library, nullptr};
}

}  // namespace

Result<const TlsLibrary*> LoadTls() {
  static std::once_flag once;
  static Result<const TlsLibrary*> loaded;
  platform::CallOnce(once, [] { loaded = Open(); });
  return loaded;
}

Result<SSL_CTX*> ClientContext(const TlsLibrary& tls, bool skip_verify,
                               const std::string& cert_file, const std::string& cert_dir) {
  using Key = std::tuple<bool, std::string, std::string>;
  static std::mutex mu;
  // Contexts live as long as the process; there is one per setting in use.
  static std::map<Key, SSL_CTX*>* contexts = new std::map<Key, SSL_CTX*>();
  Key key{skip_verify, skip_verify ? "" : cert_file, skip_verify ? "" : cert_dir};
  std::lock_guard<std::mutex> lock(mu);
  if (auto found = contexts->find(key); found != contexts->end()) return {found->second, nullptr};

  SSL_CTX* context = tls.SSL_CTX_new(tls.TLS_client_method());
  if (!context) return {nullptr, error::New("tls: cannot create a TLS context")};
  // Groups, ciphers and the protocol floor are the system's OpenSSL
  // configuration, applied by SSL_CTX_new; only a floor below TLS 1.2 (or
  // none) is raised to it.
  long floor = tls.SSL_CTX_ctrl(context, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
  if (floor < TLS1_2_VERSION) {
    tls.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  }
  // A peer that closes without a close_notify ends the answer like a plain
  // close; answers with a length are still checked for being whole.
  tls.SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (skip_verify) {
    tls.SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  } else {
    tls.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // The system's bundle file and directory; SSL_CERT_FILE replaces the
    // one and SSL_CERT_DIR the other (OpenSSL reads both variables here).
    tls.SSL_CTX_set_default_verify_paths(context);
    tls.ERR_clear_error();
  }
  contexts->emplace(key, context);
  return {context, nullptr};
}

}  // namespace platform::http
