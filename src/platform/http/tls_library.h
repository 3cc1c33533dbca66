#pragma once

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

#include "platform/error.h"

namespace platform::http {

// The OpenSSL functions the transport calls. OpenSSL is opened on the first
// HTTPS exchange rather than linked, so runs that make none start without
// it, and the system's library (with its security updates) is the one used.
struct TlsLibrary {
  const SSL_METHOD* (*TLS_client_method)();
  SSL_CTX* (*SSL_CTX_new)(const SSL_METHOD*);
  void (*SSL_CTX_free)(SSL_CTX*);
  long (*SSL_CTX_ctrl)(SSL_CTX*, int, long, void*);
  uint64_t (*SSL_CTX_set_options)(SSL_CTX*, uint64_t);
  void (*SSL_CTX_set_verify)(SSL_CTX*, int, SSL_verify_cb);
  int (*SSL_CTX_set_default_verify_paths)(SSL_CTX*);
  SSL* (*SSL_new)(SSL_CTX*);
  void (*SSL_free)(SSL*);
  int (*SSL_set_fd)(SSL*, int);
  long (*SSL_ctrl)(SSL*, int, long, void*);
  int (*SSL_set1_host)(SSL*, const char*);
  X509_VERIFY_PARAM* (*SSL_get0_param)(SSL*);
  int (*X509_VERIFY_PARAM_set1_ip_asc)(X509_VERIFY_PARAM*, const char*);
  void (*X509_VERIFY_PARAM_set_hostflags)(X509_VERIFY_PARAM*, unsigned int);
  int (*SSL_connect)(SSL*);
  int (*SSL_read)(SSL*, void*, int);
  int (*SSL_write)(SSL*, const void*, int);
  int (*SSL_get_error)(const SSL*, int);
  long (*SSL_get_verify_result)(const SSL*);
  const char* (*X509_verify_cert_error_string)(long);
  unsigned long (*ERR_get_error)();
  void (*ERR_error_string_n)(unsigned long, char*, size_t);
  void (*ERR_clear_error)();
};

// Opens OpenSSL once per process. Fails with "OpenSSL could not be loaded:
// <reason>" when the library or one of its functions is missing; later calls
// return the same result.
Result<const TlsLibrary*> LoadTls();

// The client TLS context for these settings, made on first use and kept for
// the process: the trust store is read once however many exchanges there are.
// Its groups, ciphers and protocol floor are those of the system's OpenSSL
// configuration, with TLS 1.2 as the lowest floor.
// Without skip_verify, peers are checked against the system's trust store:
// its bundle file, or SSL_CERT_FILE when set, and its directory of
// certificates, or SSL_CERT_DIR when set. `cert_file` and `cert_dir` are the
// variables' values, so a changed variable gets a context of its own.
Result<SSL_CTX*> ClientContext(const TlsLibrary& tls, bool skip_verify, const std::string& cert_file,
                               const std::string& cert_dir);

}  // namespace platform::http
