#pragma once

#include <optional>
#include <string>

namespace emulator {

// A TLS server identity as PEM texts.
struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

// A fresh self-signed certificate (EC P-256) for 127.0.0.1 and localhost,
// valid from an hour ago for 30 days, that clients can trust directly
// (for instance through SSL_CERT_FILE). nullopt if OpenSSL fails.
std::optional<TlsIdentity> GenerateSelfSigned();

// True when the certificate and the private key parse and belong together.
bool IsUsable(const TlsIdentity& identity);

}  // namespace emulator
