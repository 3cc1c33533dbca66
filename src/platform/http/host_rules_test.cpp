#include "platform/http/host_rules.h"

#include <gtest/gtest.h>

#include "platform/os.h"

namespace platform::http {
namespace {

TEST(HostRulesTest, OnlyLoopbackAddressesAreLoopback) {
  struct Case {
    const char* host;
    bool want;
  };
  // The false cases include names that begin like an address, an address with a leading zero, and
  // neighbours just outside the loopback ranges.
  for (const Case& c :
       {Case{"localhost", true}, Case{"LocalHost", true}, Case{"127.0.0.1", true},
        Case{"127.255.3.4", true}, Case{"::1", true}, Case{"0:0::1", true},
        Case{"::ffff:127.0.0.2", true}, Case{"::1%lo", true}, Case{"127.invalid", false},
        Case{"127.0.0.1.invalid", false}, Case{"127.0.0.01", false}, Case{"128.0.0.1", false},
        Case{"::2", false}, Case{"localhost.example", false}, Case{"", false}}) {
    EXPECT_EQ(IsLoopback(c.host), c.want) << c.host;
  }
}

TEST(HostRulesTest, HeadersThatWouldNotStayOneLineAreRefused) {
  auto one = [](const std::string& name, const std::string& value) {
    Header header;
    // Written through the map, so CheckHeader sees the name exactly as given.
    header[name] = {value};
    return CheckHeader(header);
  };
  EXPECT_FALSE(one("X-Ok", "a\tb"));
  EXPECT_FALSE(one("X-Empty", ""));
  EXPECT_EQ(one("Bad Name", "v").Error(), "net/http: invalid header field name \"Bad Name\"");
  // The value, which may be a secret, stays out of the text.
  EXPECT_EQ(one("Authorization", "Bearer x\r\nX-Evil: 1").Error(),
            "net/http: invalid header field value for \"Authorization\"");
}

URL Parsed(const std::string& text) {
  auto [url, err] = ParseURL(text);
  EXPECT_FALSE(err) << err.Error();
  return url;
}

TEST(HostRulesTest, PortsOutsideTheRangeAreRefused) {
  struct Case {
    const char* url;
    int want;
    const char* want_err;
  };
  for (const Case& c : {
           Case{"https://h.example", 443, ""},
           Case{"http://h.example", 80, ""},
           Case{"https://h.example:", 443, ""},
           Case{"https://h.example:65535", 65535, ""},
           Case{"https://[::1]:8443", 8443, ""},
           Case{"https://127.0.0.1:65536", 0, "dial tcp: address 65536: invalid port"},
           Case{"https://127.0.0.1:70000", 0, "dial tcp: address 70000: invalid port"},
           Case{"https://127.0.0.1:0", 0, "dial tcp: address 0: invalid port"},
           Case{"https://127.0.0.1:00000443", 0, "dial tcp: address 00000443: invalid port"},
           Case{"https://[::1]:99999999999999999999", 0,
                "dial tcp: address 99999999999999999999: invalid port"},
       }) {
    auto [port, err] = URLPort(Parsed(c.url));
    EXPECT_EQ(err.Error(), c.want_err) << c.url;
    if (!err) {
      EXPECT_EQ(port, c.want) << c.url;
    }
  }
}

TEST(HostRulesTest, HostLiteralsAreCanonical) {
  struct Case {
    const char* url;
    const char* hostname;
    const char* peer;
    bool is_ip;
  };
  for (const Case& c : {
           Case{"https://svc.example./x", "svc.example.", "svc.example", false},
           Case{"https://SVC.example:8443", "SVC.example", "SVC.example", false},
           Case{"https://[fe80::1%25lo]:8443", "fe80::1%lo", "fe80::1", true},
           Case{"https://127.1", "127.0.0.1", "127.0.0.1", true},
           Case{"https://0x7f.0.0.1", "127.0.0.1", "127.0.0.1", true},
           Case{"https://2130706433", "127.0.0.1", "127.0.0.1", true},
           Case{"https://0177.1", "127.0.0.1", "127.0.0.1", true},
           Case{"https://10.0.0.1", "10.0.0.1", "10.0.0.1", true},
           Case{"https://256.1", "256.1", "256.1", false},
           Case{"https://1.2.3.4.5", "1.2.3.4.5", "1.2.3.4.5", false},
           Case{"https://08.1", "08.1", "08.1", false},
           Case{"https://1e3", "1e3", "1e3", false},
       }) {
    std::string hostname = URLHostname(Parsed(c.url));
    EXPECT_EQ(hostname, c.hostname) << c.url;
    PeerName peer = TlsPeerName(hostname);
    EXPECT_EQ(peer.name, c.peer) << c.url;
    EXPECT_EQ(peer.is_ip, c.is_ip) << c.url;
  }
  EXPECT_TRUE(IsLoopback(URLHostname(Parsed("http://127.1:80"))));
}

TEST(NoProxyTest, MatchesHostsDomainsAndNetworks) {
  struct Case {
    std::string list, host;
    bool want;
  };
  for (const Case& c : std::vector<Case>{
           {"*", "vornix.example", true},
           {"", "vornix.example", false},
           {"example.com", "example.com", true},
           {"example.com", "api.EXAMPLE.com", true},
           {".example.com", "api.example.com", true},
           {".example.com", "example.com", true},
           {"example.com", "example.com.", true},
           {"example.com", "badexample.com", false},
           {"other.org, example.com", "api.example.com", true},
           {"other.org example.com", "example.com", true},
           {"10.0.0.0/8", "10.1.2.3", true},
           {"10.0.0.0/8", "11.1.2.3", false},
           {"10.0.0.0/x", "10.1.2.3", false},
           {"192.168.1.7", "192.168.1.7", true},
           {"[::1]", "::1", true},
           {"*.example.com", "api.example.com", false},
       }) {
    EXPECT_EQ(NoProxyMatches(c.list, c.host), c.want) << c.list << " / " << c.host;
  }
}

// Credentials reach the proxy decoded, user and password joined by ":" as
// Basic needs; texts never show the password.
TEST(HostRulesTest, ProxyComesFromTheEnvironment) {
  struct Case {
    std::string proxy, url;
    std::string host;
    int port;
    std::string authorization, want_err;
  };
  Unsetenv("NO_PROXY");
  Unsetenv("no_proxy");
  for (const Case& c : std::vector<Case>{
           {"http://user:p%40ss@proxy.example:3128", "https://svc.example", "proxy.example", 3128,
            "Basic dXNlcjpwQHNz", ""},
           {"http://user@proxy.example", "https://svc.example", "proxy.example", 1080,
            "Basic dXNlcjo=", ""},
           {"proxy.example:8080", "https://svc.example", "proxy.example", 8080, "", ""},
           {"http://[::1]:3128", "https://svc.example", "::1", 3128, "", ""},
           {"http://proxy.example:3128", "https://127.1/x", "", 0, "", ""},
           {"https://proxy.example", "https://svc.example", "", 0, "",
            "proxyconnect tcp: unsupported proxy scheme \"https\""},
           {"socks5://proxy.example", "https://svc.example", "", 0, "",
            "proxyconnect tcp: unsupported proxy scheme \"socks5\""},
           {"http://user:pa ss@proxy.example", "https://svc.example", "", 0, "",
            "proxyconnect tcp: invalid proxy URL \"http://user:***@proxy.example\""},
           {"http://proxy.example:99999", "https://svc.example", "", 0, "",
            "proxyconnect tcp: dial tcp: address 99999: invalid port"},
       }) {
    Setenv("HTTPS_PROXY", c.proxy);
    auto [proxy, err] = ProxyFromEnvironment(Parsed(c.url));
    EXPECT_EQ(err.Error(), c.want_err) << c.proxy;
    EXPECT_EQ(proxy.has_value(), !c.host.empty()) << c.proxy;
    if (proxy) {
      EXPECT_EQ(proxy->hostname, c.host);
      EXPECT_EQ(proxy->port, c.port);
      EXPECT_EQ(proxy->authorization, c.authorization) << c.proxy;
    }
  }
  Setenv("NO_PROXY", "svc.example");
  EXPECT_FALSE(ProxyFromEnvironment(Parsed("https://api.svc.example")).first);
  Unsetenv("NO_PROXY");
  Unsetenv("HTTPS_PROXY");
}

}  // namespace
}  // namespace platform::http
