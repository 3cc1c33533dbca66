#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/http/http.h"
#include "platform/http/loopback_server.h"
#include "platform/os.h"

namespace platform::http {
namespace {

// An HTTPS loopback server with a self-signed certificate made for the test.
class TLSTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/vx-tls-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    cert_ = dir_ + "/cert.pem";
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        dir_ + "/key.pem -out " + cert_ + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    server_ = std::make_unique<LoopbackServer>(cert_, dir_ + "/key.pem");
    server_->server().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
    url_ = server_->Start() + "/ping";
    saved_cert_file_ = Getenv("SSL_CERT_FILE");
  }
  void TearDown() override {
    server_.reset();
    if (saved_cert_file_.empty()) {
      Unsetenv("SSL_CERT_FILE");
    } else {
      Setenv("SSL_CERT_FILE", saved_cert_file_);
    }
    std::filesystem::remove_all(dir_);
  }

  Result<Response> Get(bool insecure) {
    auto [request, err] = NewRequest("GET", url_, "");
    EXPECT_FALSE(err);
    return Client{NewTransport({.insecure_skip_verify = insecure, .proxy_from_environment = false})}
        .Do(request);
  }

  std::string dir_, cert_, url_, saved_cert_file_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(TLSTest, TrustComesFromSSLCertFile) {
  Setenv("SSL_CERT_FILE", cert_);
  auto [trusted, err] = Get(false);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(trusted.body, "pong");

  Unsetenv("SSL_CERT_FILE");
  auto [refused, refused_err] = Get(false);
  EXPECT_EQ(
      refused_err.Error().rfind("Get \"" + url_ + "\": tls: failed to verify certificate: ", 0), 0u)
      << refused_err.Error();

  // Verification off accepts any certificate.
  auto [insecure, insecure_err] = Get(true);
  ASSERT_FALSE(insecure_err) << insecure_err.Error();
  EXPECT_EQ(insecure.body, "pong");
}

}  // namespace
}  // namespace platform::http
