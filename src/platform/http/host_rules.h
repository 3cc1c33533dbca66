#pragma once

// Rules both transports apply before anything is sent: which request
// headers may go out, and which hosts never use a proxy.

#include <optional>
#include <string>

#include "platform/http/http.h"

namespace platform::http {

// Refuses a header that would not reach the server as one header line: a
// name that is not a token, or a value with a control byte (CR and LF would
// start a header of their own). The value stays out of the text: it may be a
// secret.
error CheckHeader(const Header& header);

// Whether `hostname` (without brackets) is a loopback host: "localhost",
// 127.0.0.0/8 or ::1 (also written as an IPv4-mapped address). A name that
// merely starts with "127." is a name like any other.
bool IsLoopback(const std::string& hostname);

// The host name of a URL's host[:port], without brackets; an IPv4 address
// in a short or numeric form ("127.1", "0x7f.1", "2130706433") is written
// as the dotted quad it stands for, so it is checked, routed and verified
// as that address.
std::string URLHostname(const URL& url);

// The port of the URL, or the scheme's default (443 for https, else 80).
// A port outside 1-65535 fails with "dial tcp: address <port>: invalid
// port" before anything is resolved or sent.
Result<int> URLPort(const URL& url);

// The name a TLS peer is checked against: an IP literal (zone dropped) or
// a DNS name (one trailing dot dropped, as names are matched without it).
struct PeerName {
  std::string name;
  bool is_ip = false;
};
PeerName TlsPeerName(const std::string& hostname);

// Whether a NO_PROXY list (commas or blanks between entries) names the
// host: "*" names every host, an entry names itself and its subdomains (a
// leading dot is optional), an IPv4 entry with "/bits" a network.
bool NoProxyMatches(const std::string& no_proxy, const std::string& hostname);

// The proxy a request goes through.
struct Proxy {
  std::string hostname;  // without brackets
  int port = 1080;
  // The user name and password, each percent-decoded, and
  // "Basic <base64 of user:password>" from them, or "" without credentials.
  std::string username, password;
  std::string authorization;
};

// The proxy for `url` from HTTPS_PROXY (https) or HTTP_PROXY (http; only
// the lower-case form in a CGI process), or their lower-case forms, unless
// NO_PROXY names the host or the host is a loopback one. A proxy given
// without a scheme is an http:// one; other schemes fail with
// `proxyconnect tcp: unsupported proxy scheme "<scheme>"`, text that does
// not parse with `proxyconnect tcp: invalid proxy URL "<text>"` (its
// password masked).
Result<std::optional<Proxy>> ProxyFromEnvironment(const URL& url);

}  // namespace platform::http
