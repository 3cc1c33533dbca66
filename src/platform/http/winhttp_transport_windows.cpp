// The Windows transport: WinHTTP with the socket transport's contract (see
// http.h). Each exchange has its own session, so no connection outlives it.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <wincrypt.h>
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/http/answer_head.h"
#include "platform/http/host_rules.h"
#include "platform/http/http.h"
#include "platform/http/http1.h"
#include "platform/http/token.h"
#include "platform/os.h"
#include "platform/strconv.h"
#include "platform/text_windows.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;
using windows::Narrow;
using windows::Widen;

// Of the two time-out texts, this one applies until the response head is in; kReadingBody applies
// after that and travels in a BodyReadError.
const char kAwaitingHeaders[] =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
const char kReadingBody[] =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";
const char kBodyTooLarge[] = "response body too large (over 8 MiB)";
// The size in kBodyTooLarge is plain text and does not follow this constant.
constexpr size_t kMaxBody = kMaxResponseBody;

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "host:port" as dial errors and WinHTTP's proxy name write it.
std::string HostPort(const std::string& hostname, int port) {
  // A colon marks an IPv6 address, which needs brackets to keep its port apart: "::1" and 443 give
  // "[::1]:443", "example.com" and 80 give "example.com:80".
  return (hostname.find(':') != std::string::npos ? "[" + hostname + "]" : hostname) + ":" +
         std::to_string(port);
}

// Verification failures, in the words the OpenSSL build uses for them.
const char kProblem[] = "SSL certificate problem: ";

// Turns an error code into text that fits the middle of a message. The result is never empty: a
// code without a text becomes "winhttp error " and its number.
std::string SystemText(DWORD code) {
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  wchar_t* text = nullptr;
  // WinHTTP's own codes have their texts in winhttp.dll, so that module is searched as well as the
  // system. The buffer is allocated by the call and must go back through LocalFree.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? Narrow(std::wstring_view(text, n)) : "";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "winhttp error " + std::to_string(code);
  // With the trimming above, "The operation timed out.\r\n" becomes "the operation timed out".
  if (out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

// Whether `pattern` (a DNS name, perhaps "*.example.com") names `host`.
bool MatchesName(std::string pattern, const std::string& host) {
  // Only the pattern is lowered here; the host must arrive in lower case, as MatchesHost passes
  // it.
  pattern = Lower(pattern);
  if (pattern == host) return true;
  if (pattern.rfind("*.", 0) != 0) return false;
  size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && host.substr(dot) == pattern.substr(1);
}

// Whether the certificate's subject alternative names hold the host: a DNS
// name for a name, an IP address for an address (as other TLS stacks do,
// the common name is not consulted).
bool MatchesHost(PCCERT_CONTEXT cert, const std::string& hostname, bool* is_ip) {
  // Sets *is_ip before the early returns, since the caller words its mismatch message by it even
  // when the certificate has no alternative names.
  PeerName peer = TlsPeerName(hostname);
  *is_ip = peer.is_ip;
  PCERT_EXTENSION extension = CertFindExtension(
      szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
  if (!extension) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  // With the allocation flag the call allocates the whole decoded structure itself, so the single
  // LocalFree below releases the entries too.
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return false;
  }
  std::string host = Lower(peer.name);
  unsigned char address[16];
  int address_size = 0;
  // InetPtonA returns 1 only for a valid address, so address_size ends as 4, 16 or, for a name, 0.
  // The 16-byte buffer fits both kinds.
  if (InetPtonA(AF_INET, host.c_str(), address) == 1) {
    address_size = 4;
  } else if (InetPtonA(AF_INET6, host.c_str(), address) == 1) {
    address_size = 16;
  }
  bool found = false;
  *is_ip = address_size != 0;
  // Stops at the first match. An address is compared only with address entries and a name only
  // with DNS entries.
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (address_size && entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
      // The lengths are compared first, so memcmp never reads past a shorter entry.
      found = entry.IPAddress.cbData == static_cast<DWORD>(address_size) &&
              std::memcmp(entry.IPAddress.pbData, address, address_size) == 0;
    } else if (!address_size && entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
      found = MatchesName(Narrow(entry.pwszDNSName), host);
    }
  }
  LocalFree(names);
  return found;
}

// A chain's trust errors, as OpenSSL's verification names them.
std::string ChainProblem(DWORD status, PCCERT_CONTEXT leaf) {
  // Several status bits can be set at once; the order of these tests decides which one is
  // reported.
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The status bit does not tell which end of the validity period was missed, so the leaf's
    // start date is compared with the current time.
    return CompareFileTime(&now, &leaf->pCertInfo->NotBefore) < 0 ? "certificate is not yet valid"
                                                                  : "certificate has expired";
  }
  if (status & CERT_TRUST_IS_REVOKED) return "certificate revoked";
  if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return "certificate signature failure";
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "unsupported certificate purpose";
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return "unable to get local issuer certificate";
  if (status & CERT_TRUST_IS_CYCLIC) return "certificate chain too long";
  return "certificate is not valid (chain status " + std::to_string(status) + ")";
}

// Trust roots read from SSL_CERT_FILE and SSL_CERT_DIR (PEM), which replace
// the Windows store as they replace the system bundle on other systems.
class PemRoots {
 public:
  PemRoots() {
    // A memory store starts empty and is private to this object; adding to it changes nothing in
    // the Windows stores.
    store_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  }
  ~PemRoots() {
    if (store_) CertCloseStore(store_, 0);
  }
  // The destructor closes store_, so a copy would close the same handle a second time.
  PemRoots(const PemRoots&) = delete;
  PemRoots& operator=(const PemRoots&) = delete;

  // Adds every certificate block in the file and skips over text between blocks. A file that
  // cannot be opened reads as empty and adds nothing, without an error.
  void AddFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pem = text.str();
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    size_t at = 0;
    while ((at = pem.find(begin, at)) != std::string::npos) {
      size_t stop = pem.find(end, at);
      if (stop == std::string::npos) break;
      // The block keeps its BEGIN and END lines, which the BASE64HEADER format expects.
      std::string block = pem.substr(at, stop + end.size() - at);
      DWORD size = 0;
      // The first call has no buffer and only reports the decoded size; the second fills a string
      // of that size. A block that does not decode is passed over and the next one is tried.
      if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                               CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        std::string der(size, '\0');
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                 &size, nullptr, nullptr)) {
          // A certificate already in the store is not added twice, but the call still succeeds, so
          // a file that repeats one does no harm.
          if (CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING,
                                               reinterpret_cast<const BYTE*>(der.data()), size,
                                               CERT_STORE_ADD_USE_EXISTING, nullptr)) {
            ++count_;
          }
        }
      }
      at = stop + end.size();
    }
  }
  void AddDir(const std::string& dir) {
    std::error_code ignored;
    // Given an error code, the iterator is simply at its end for a directory that cannot be
    // opened, instead of throwing. Subdirectories are not entered.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir), ignored)) {
      if (entry.is_regular_file(ignored)) {
        // In C++20 u8string yields char8_t, hence the cast back to the plain UTF-8 that AddFile
        // takes.
        AddFile(reinterpret_cast<const char*>(entry.path().u8string().c_str()));
      }
    }
  }

  // Whether the server certificate's chain ends in one of these roots and
  // holds for TLS server use under `hostname`; `reason` says why not.
  bool Verify(PCCERT_CONTEXT server, const std::string& hostname, std::string* reason) const {
    // A collection lets the chain builder search both our roots and the certificates the server
    // sent along, which often include the intermediates. Closing it later leaves store_ open.
    HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    CertAddStoreToCollection(extra, store_, 0, 0);
    if (server->hCertStore) CertAddStoreToCollection(extra, server->hCertStore, 0, 0);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    LPSTR usage = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &usage;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool ok = false;
    // A null engine and time mean the default engine and the present moment. The flags are 0, so
    // no revocation check is requested.
    if (!CertGetCertificateChain(nullptr, server, nullptr, extra, &para, 0, nullptr, &chain)) {
      *reason = "x509: cannot build the certificate chain";
    } else {
      // Roots from the PEM files need not be in the Windows root store, so Windows may call them
      // untrusted. That bit is masked here, and the search for an anchor in store_ decides trust
      // in its place.
      const DWORD ignorable = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                              CERT_TRUST_IS_OFFLINE_REVOCATION;
      const CERT_SIMPLE_CHAIN* simple = chain->cChain ? chain->rgpChain[0] : nullptr;
      // Elements run from the server's certificate upwards, so the last one is the top. It belongs
      // to the chain and is not freed separately.
      PCCERT_CONTEXT top = simple && simple->cElement
                               ? simple->rgpElement[simple->cElement - 1]->pCertContext
                               : nullptr;
      // Looks for exactly the chain's top certificate among our roots. A non-null result is a
      // context of its own, released below.
      PCCERT_CONTEXT anchor = top ? CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0,
                                                               CERT_FIND_EXISTING, top, nullptr)
                                  : nullptr;
      DWORD status = chain->TrustStatus.dwErrorStatus & ~ignorable;
      // Chain errors come first, then a missing anchor, then the name. An expired certificate
      // under an unknown root is therefore reported as expired.
      if (status) {
        *reason = kProblem + ChainProblem(status, server);
      } else if (!anchor) {
        // As OpenSSL words a chain it cannot anchor.
        bool alone = simple && simple->cElement == 1;
        // Judged by equal issuer and subject names. A lone certificate of that kind gives
        // "self-signed certificate"; a chain of two or more ending in one gives the "in
        // certificate chain" wording.
        bool self_signed =
            top && CertCompareCertificateName(X509_ASN_ENCODING, &top->pCertInfo->Issuer,
                                              &top->pCertInfo->Subject);
        *reason =
            std::string(kProblem) + (!self_signed ? "unable to get local issuer certificate"
                                     : alone      ? "self-signed certificate"
                                                  : "self-signed certificate in certificate chain");
      } else {
        bool is_ip = false;
        // The only place `ok` can become true: by now the chain has no remaining error and its top
        // is one of our roots.
        ok = MatchesHost(server, hostname, &is_ip);
        if (!ok)
          *reason = std::string(kProblem) + (is_ip ? "IP address mismatch" : "hostname mismatch");
      }
      if (anchor) CertFreeCertificateContext(anchor);
      CertFreeCertificateChain(chain);
    }
    CertCloseStore(extra, 0);
    return ok;
  }

  int count() const { return count_; }

 private:
  HCERTSTORE store_ = nullptr;
  int count_ = 0;
};

// Owns the WinHTTP handles of one exchange, which runs on a thread of its
// own: the caller stops waiting for it when the context ends or the time
// runs out, and Abort closes the request handle so the blocked call ends.
class Exchange {
 public:
  ~Exchange() {
    // The request goes first, then the connection, then the session it was opened from.
    Abort();
    if (connect_) WinHttpCloseHandle(connect_);
    if (session_) WinHttpCloseHandle(session_);
  }

  error Run(const Request& request, const TransportOptions& options,
            std::chrono::nanoseconds timeout);
  void Abort() {
    // Abort can be called from the waiting caller, from OnStatus and from the destructor. Setting
    // request_ to null under the lock makes each later call do nothing, so the handle is closed
    // once.
    std::lock_guard<std::mutex> lock(mu_);
    if (request_) WinHttpCloseHandle(request_);
    request_ = nullptr;
  }
  // Once true, the response's status and headers stay as they are.
  bool HeadersDone() const { return headers_done_.load(std::memory_order_acquire); }
  // Until HeadersDone is true this belongs to the exchange's thread. After that others may read
  // the status and headers, but the body keeps growing until Run returns.
  Response& response() { return response_; }

 private:
  error Failure(DWORD code, const URL& url);
  error ReadResponse();
  static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD);

  HINTERNET session_ = nullptr;
  HINTERNET connect_ = nullptr;
  HINTERNET request_ = nullptr;
  std::mutex mu_;
  std::atomic<bool> headers_done_{false};
  Response response_;
  // Verification against SSL_CERT_FILE / SSL_CERT_DIR, done before any byte
  // of the request leaves.
  const PemRoots* roots_ = nullptr;
  std::string hostname_;
  // Where the exchange goes: the host and port of the URL, and the proxy.
  std::string target_;
  int port_ = 0;
  std::optional<Proxy> proxy_;
  // The answer's Content-Length, when its body is framed by one.
  std::optional<size_t> length_;
  // Why our own check refused the certificate; empty when it did not. Failure looks at it before
  // any error code.
  std::string rejected_;
  std::string bundle_note_;
  // Set by OnStatus once the chain holds. When roots_ is set, Run takes no answer without it.
  bool verified_ = false;
};

// Checks the server's certificate against roots_ at the moment WinHTTP is about to send. WinHTTP
// wants a plain function, so the exchange arrives through the context value set in Run.
void CALLBACK Exchange::OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* self = reinterpret_cast<Exchange*>(context);
  if (!self || status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !self->roots_) return;
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  // Stays as the reason when no certificate can be fetched; otherwise Verify overwrites it on
  // refusal.
  std::string reason = "x509: the server sent no certificate";
  if (WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) && cert) {
    bool ok = self->roots_->Verify(cert, self->hostname_, &reason);
    CertFreeCertificateContext(cert);
    if (ok) {
      self->verified_ = true;
      return;
    }
  }
  // Recorded before Abort, so that the failing send finds the reason in place.
  self->rejected_ = reason;
  // Closing the handle aborts the send before the request is written.
  self->Abort();
}

error Exchange::Failure(DWORD code, const URL& url) {
  // A refusal outranks the code, since the code then only tells that the handle was closed under
  // the call.
  if (!rejected_.empty()) {
    return error::New("tls: failed to verify certificate: " + rejected_ + bundle_note_);
  }
  (void)url;
  // Before the answer, connection failures name the host dialled: the
  // proxy's, when there is one.
  std::string dialled = proxy_ ? proxy_->hostname : target_;
  int dialled_port = proxy_ ? proxy_->port : port_;
  // With a proxy at "proxy.local" port 3128, a refused connection reads "proxyconnect tcp: dial
  // tcp proxy.local:3128: connect: connection refused".
  std::string via = proxy_ ? "proxyconnect tcp: " : "";
  auto verify = [](const char* problem) {
    return error::New(std::string("tls: failed to verify certificate: ") + kProblem + problem);
  };
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return error::New(via + "dial tcp " + HostPort(dialled, dialled_port) +
                        ": connect: connection refused");
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return error::New(via + "dial tcp: lookup " + dialled + ": no such host");
    case ERROR_WINHTTP_TIMEOUT:
      // The same code can come before or after the head. Once the head is in, the error must be a
      // BodyReadError, because RoundTrip returns the response only along with that type.
      if (HeadersDone()) return error::Make<BodyReadError>(kReadingBody);
      return error::New(kAwaitingHeaders);
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return error::New("response header too large");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      // WinHTTP keeps the line it could not read to itself.
      if (HeadersDone()) return error::Make<BodyReadError>("malformed chunked encoding");
      return error::New("malformed HTTP response");
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return verify("unable to get local issuer certificate");
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      // The certificate is the target's even behind a proxy, so target_ is what is classified
      // here.
      return verify(TlsPeerName(target_).is_ip ? "IP address mismatch" : "hostname mismatch");
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return verify("certificate has expired");
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return verify("certificate revoked");
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return verify("unsupported certificate purpose");
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return error::New("tls: failed to verify certificate: " + SystemText(code));
    case ERROR_WINHTTP_CONNECTION_ERROR:
      // A connection lost in the body is an "unexpected EOF"; one lost before the head is complete
      // is a plain "EOF".
      if (HeadersDone()) return error::Make<BodyReadError>("unexpected EOF");
      return error::New("EOF");
    default:
      if (HeadersDone()) return error::Make<BodyReadError>(SystemText(code));
      return error::New(SystemText(code));
  }
}

error Exchange::ReadResponse() {
  DWORD code = 0;
  DWORD size = sizeof code;
  // With the number flag the status is written as a DWORD instead of text.
  if (!WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    return error::New("malformed HTTP response");
  }
  response_.status_code = static_cast<int>(code);
  size = 0;
  // This call is expected to fail for lack of a buffer; it is made for `size`, which comes back in
  // bytes. 400 bytes mean 200 wide characters.
  WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  // Checked before the buffer is allocated, so an oversized head costs no memory here.
  if (size / sizeof(wchar_t) > kMaxResponseHead) return error::New("response header too large");
  std::wstring raw(size / sizeof(wchar_t), L'\0');
  if (size &&
      WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    // On success `size` no longer counts the terminating null, so this cuts it off.
    raw.resize(size / sizeof(wchar_t));
    std::string text = Narrow(raw);
    std::stringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (first) {
        // Held to the socket transport's rules, which WinHTTP's are laxer than.
        first = false;
        if (error err = ParseStatusLine(line, &response_)) return err;
        continue;
      }
      size_t colon = line.find(':');
      // The raw block ends with an empty line, which is skipped here along with lines that have no
      // colon.
      if (line.empty() || colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      // For a value of only blanks the first erase empties the string; find_last_not_of then
      // returns npos, and npos + 1 wraps to 0, so this erase is still valid.
      value.erase(value.find_last_not_of(" \t") + 1);
      response_.header.Add(line.substr(0, colon), value);
    }
  }
  // Covers the case where no status text was taken from the raw headers: code 200 then gives
  // "200".
  if (response_.status.empty()) response_.status = std::to_string(code);
  bool chunked = false;
  // Only length_ is used later, for the check at the end of Run. Chunked bodies need nothing more
  // here, as WinHttpReadData returns them decoded.
  if (error err = ReadFraming(response_.header, &chunked, &length_)) return err;
  // Publishes the status and headers written above to a thread that reads true with acquire.
  // Nothing may change them after this line.
  headers_done_.store(true, std::memory_order_release);
  return nullptr;
}

// Performs the whole exchange with blocking calls and leaves the result in response_. After a
// BodyReadError the head and the body so far remain usable. The handles stay open on every return,
// for the destructor to close.
error Exchange::Run(const Request& request, const TransportOptions& options,
                    std::chrono::nanoseconds timeout) {
  target_ = URLHostname(request.url);
  auto [port, port_err] = URLPort(request.url);
  if (port_err) return port_err;
  port_ = port;
  if (options.proxy_from_environment) {
    auto [found, err] = ProxyFromEnvironment(request.url);
    if (err) return err;
    // Empty means a direct connection, and Failure then names the target instead of the proxy.
    proxy_ = found;
  }
  std::wstring proxy_name = proxy_ ? Widen(HostPort(proxy_->hostname, proxy_->port)) : L"";
  // No agent: no User-Agent header, as the request's own headers decide.
  session_ =
      WinHttpOpen(nullptr, proxy_ ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                  proxy_ ? proxy_name.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session_) return error::New("winhttp: " + SystemText(GetLastError()));
  // The caller enforces the overall time-out; WinHTTP's own limits, no
  // shorter, only let an abandoned exchange end by itself.
  int limit = 0;  // none
  if (timeout > std::chrono::nanoseconds::zero()) {
    // Rounded up, plus one second so that the caller's deadline passes first: 10 s gives 11000 ms,
    // 1.5 ms gives 1002 ms. The next line caps the value at what an int holds.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count() + 1000;
    limit = ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
  }
  // Set on the session before the other handles are opened from it, so it covers connecting as
  // well; 0 means no limit.
  WinHttpSetTimeouts(session_, limit, limit, limit, limit);
  hostname_ = target_;
  connect_ = WinHttpConnect(session_, Widen(target_).c_str(), static_cast<INTERNET_PORT>(port_), 0);
  if (!connect_) return Failure(GetLastError(), request.url);

  std::string target = request.url.EscapedPath();
  if (target.empty()) target = "/";
  if (!request.url.raw_query.empty()) target += "?" + request.url.raw_query;
  bool secure = request.url.scheme == "https";
  // The path and query are already escaped. Without the two disable flags WinHTTP could escape
  // them again.
  request_ = WinHttpOpenRequest(connect_, Widen(request.method).c_str(), Widen(target).c_str(),
                                nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                                    WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
  if (!request_) return Failure(GetLastError(), request.url);

  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  // Redirects, cookies and authentication are kept from WinHTTP, so a 302 or 401 reaches the
  // caller as the server sent it.
  DWORD features = no_redirects | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  if (options.disable_keep_alives) features |= WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD header_limit = kMaxResponseHead;
  WinHttpSetOption(request_, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &header_limit,
                   sizeof header_limit);
  if (proxy_ && !proxy_->username.empty()) {
    // Basic credentials set before the send go out with the first request
    // (and the tunnel's CONNECT) rather than after a challenge.
    WinHttpSetCredentials(request_, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                          Widen(proxy_->username).c_str(), Widen(proxy_->password).c_str(),
                          nullptr);
  }

  // Declared outside the block below because roots_ points to it until the loop that sends is
  // done; it must live as long as Run does.
  PemRoots roots;
  if (secure) {
    // Zero leaves verification entirely to Windows.
    DWORD flags = 0;
    // In this branch the environment variables are not read and roots_ stays null, so OnStatus
    // checks nothing.
    if (options.insecure_skip_verify) {
      flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
              SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    } else {
      std::string file = Getenv("SSL_CERT_FILE");
      std::string dir = Getenv("SSL_CERT_DIR");
      if (!file.empty() || !dir.empty()) {
        // These roots replace the Windows store: WinHTTP accepts the chain
        // whatever its root, and OnStatus checks it before anything is sent.
        if (!file.empty()) roots.AddFile(file);
        // A trust bundle that cannot be read is the likelier cause of a
        // failure: it is named then.
        std::error_code missing;
        // AddFile says nothing about a missing file, so it is looked for here. The note is shown
        // only if verification then fails.
        if (!file.empty() &&
            !std::filesystem::is_regular_file(std::filesystem::u8path(file), missing)) {
          bundle_note_ = " (SSL_CERT_FILE " + Quote(file) + ": no such file or directory)";
        }
        if (!dir.empty()) roots.AddDir(dir);
        // From here on OnStatus decides. If neither variable yielded a certificate the store is
        // empty, and every server is refused rather than falling back to the Windows roots.
        roots_ = &roots;
        // (dates too, so that an expired certificate is named as such).
        flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
        WinHttpSetStatusCallback(request_, &Exchange::OnStatus, WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                 0);
        // The context must be on the handle before the send; OnStatus returns at once when it is
        // null.
        DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
        WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
      }
    }
    if (flags) WinHttpSetOption(request_, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }

  std::wstring headers;
  bool has_connection = false;
  for (const auto& [name, values] : request.header) {
    // Header names are compared without regard to case, so a caller's own "connection" header
    // keeps the one below from being added.
    if (Lower(name) == "connection") has_connection = true;
    // Each value gets a line of its own: "accept" with two values becomes two "accept:" lines.
    for (const std::string& value : values) headers += Widen(name + ": " + value) + L"\r\n";
  }
  // The same close the socket transport announces.
  if (options.disable_keep_alives && !has_connection) headers += L"Connection: close\r\n";
  if (!headers.empty() &&
      !WinHttpAddRequestHeaders(request_, headers.c_str(), static_cast<DWORD>(headers.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
    return error::New("net/http: invalid header");
  }

  const std::string& body = request.body;
  // At most two rounds. The second happens only after a 407 from a proxy whose credentials are
  // known.
  for (int attempt = 0;; ++attempt) {
    BOOL sent =
        WinHttpSendRequest(request_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                           body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                           static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0);
    // rejected_ is checked even if the send reports success, since the callback may have refused
    // the certificate meanwhile. GetLastError must be read before another call can change it.
    if (!sent || !rejected_.empty()) return Failure(GetLastError(), request.url);
    if (roots_ && !verified_) {
      // A WinHTTP that never reported the send: check now, before any answer
      // is taken.
      OnStatus(request_, reinterpret_cast<DWORD_PTR>(this), WINHTTP_CALLBACK_STATUS_SENDING_REQUEST,
               nullptr, 0);
      if (!verified_) {
        if (rejected_.empty()) rejected_ = "x509: the server's certificate could not be checked";
        // The code is not looked at, because rejected_ is not empty by now.
        return Failure(0, request.url);
      }
    }
    if (!WinHttpReceiveResponse(request_, nullptr)) {
      return Failure(GetLastError(), request.url);
    }
    // Only a first look, to decide on another round. If the query fails the status stays 0, the
    // loop ends, and ReadResponse reports the problem.
    DWORD status = 0;
    DWORD status_size = sizeof status;
    WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                        WINHTTP_NO_HEADER_INDEX);
    if (status != 407 || !proxy_ || proxy_->username.empty() || attempt > 0) break;
    // A proxy that sends its challenge first gets the credentials once.
    WinHttpSetCredentials(request_, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                          Widen(proxy_->username).c_str(), Widen(proxy_->password).c_str(),
                          nullptr);
  }
  if (error err = ReadResponse()) return err;
  // For plain http a 407 is an ordinary response and goes back to the caller. With https it can
  // only stand for the tunnel, so no response is returned.
  if (proxy_ && secure && response_.status_code == 407) {
    // The proxy refused the tunnel; nothing reached the server.
    return error::New("CONNECT tunnel failed, response 407");
  }
  // An answer to HEAD may state a length but has no body, so the length check below would take it
  // for one cut short.
  if (request.method == "HEAD") return nullptr;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!WinHttpReadData(request_, buffer, sizeof buffer, &n)) {
      return Failure(GetLastError(), request.url);
    }
    if (n == 0) break;
    // Checked before appending, so the body never passes the limit; one of exactly kMaxBody bytes
    // is accepted. What was read earlier stays in response_.
    if (response_.body.size() + n > kMaxBody) return error::Make<BodyReadError>(kBodyTooLarge);
    response_.body.append(buffer, n);
  }
  // WinHTTP ends a body cut short of its length as if it were whole.
  if (length_ && response_.body.size() < *length_)
    return error::Make<BodyReadError>("unexpected EOF");
  return nullptr;
}

// Keeps nothing but its options between calls: every RoundTrip builds its own Exchange and thread.
class WinHttpTransport : public Transport {
 public:
  explicit WinHttpTransport(const TransportOptions& options) : options_(options) {}

  // Runs the exchange on another thread and waits for it, the deadline or the context, whichever
  // comes first. A zero or negative timeout means no deadline.
  Result<Response> RoundTrip(const Request& request, std::chrono::nanoseconds timeout) override {
    bool is_http = request.url.scheme == "http" || request.url.scheme == "https";
    if (is_http) {
      if (error err = CheckHeader(request.header)) return {Response(), err};
    }
    // The order of these checks decides which error is seen: an ended context is reported before
    // an unsupported scheme or a missing host.
    if (error err = request.ctx.Err()) return {Response(), err};
    if (!is_http) {
      return {Response(), error::New("unsupported protocol scheme " + Quote(request.url.scheme))};
    }
    if (request.url.host.empty()) return {Response(), error::New("http: no Host in request URL")};
    // What the caller and the worker share. `mu` guards done and err; the exchange is outside it,
    // so Abort can be called while Run is blocked.
    struct Pending {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      error err;
      Exchange exchange;
    };
    // Held by the caller, the worker and the context callback. The last of them destroys the
    // Exchange, so the worker may outlast this call.
    auto pending = std::make_shared<Pending>();
    // Everything is captured by copy, including the options, because the request and even this
    // transport may be gone while a detached worker still runs.
    std::thread([pending, request, options = options_, timeout] {
      // Run is called without the lock; holding it would keep the caller from waking at its
      // deadline.
      error err = pending->exchange.Run(request, options, timeout);
      std::lock_guard<std::mutex> lock(pending->mu);
      pending->err = err;
      pending->done = true;
      pending->cv.notify_all();
    }).detach();

    std::optional<Clock::time_point> deadline;
    if (timeout > std::chrono::nanoseconds::zero()) {
      deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    }
    // Wakes the loop below as soon as the context ends. Taking `mu` keeps the notification from
    // falling between the loop's check and its wait.
    int subscription = request.ctx.OnDone([pending] {
      std::lock_guard<std::mutex> lock(pending->mu);
      pending->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(pending->mu);
    while (!pending->done && !request.ctx.Done() && !(deadline && Clock::now() >= *deadline)) {
      // Wakes at least every 200 ms to look again, or earlier when the deadline is nearer: with 50
      // ms left it sleeps 50 ms.
      auto wake = Clock::now() + std::chrono::milliseconds(200);
      if (deadline && *deadline < wake) wake = *deadline;
      pending->cv.wait_until(lock, wake);
    }
    bool done = pending->done;
    // Released before Unsubscribe because the callback takes the same mutex.
    lock.unlock();
    request.ctx.Unsubscribe(subscription);

    if (!done) {
      // Abandoned: the exchange ends on its thread once its handle is closed.
      Exchange& exchange = pending->exchange;
      // Read once, so the copying and the choice of error agree even if the head arrives in
      // between.
      bool headers = exchange.HeadersDone();
      Response partial;
      // The body is left out, since the worker may still be appending to it.
      if (headers) {
        partial.status_code = exchange.response().status_code;
        partial.status = exchange.response().status;
        partial.header = exchange.response().header;
      }
      exchange.Abort();
      // An ended context wins over the time-out as the reported cause.
      error ended = request.ctx.Err();
      if (headers) {
        return {partial, error::Make<BodyReadError>(ended ? ended.Error() : kReadingBody)};
      }
      return {Response(), ended ? ended : error::New(kAwaitingHeaders)};
    }
    error failed = pending->err;
    // The worker has finished with the exchange once done is true, so no lock is needed here. Only
    // a BodyReadError comes with the response; other failures return an empty one.
    if (failed && !failed.As<BodyReadError>()) return {Response(), failed};
    return {std::move(pending->exchange.response()), failed};
  }

 private:
  TransportOptions options_;
};

}  // namespace

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
  return std::make_shared<WinHttpTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  // Built on the first call, once even when several threads arrive together, and shared by all
  // callers from then on.
  static const std::shared_ptr<Transport> transport = NewTransport(TransportOptions());
  return transport;
}

}  // namespace platform::http
