// loadgen: the load generator of scripts/bench-emulator, and the bare TLS
// server its handshake figure is measured against. Loopback only; every run
// is bounded in time and in count.
//
//   loadgen serve --cert PEM --key PEM --threads N --seconds S
//       a TLS server on a free 127.0.0.1 port (printed as "port N") that
//       answers every request with a tiny 200 and closes the connection
//   loadgen run --port N --cacert PEM [--http] --api-key K --instance UUID
//       --clients N --seconds S --max-requests M --connection keep-alive|new
//       --mix create,wrap,unwrap,get,list | --mix ping  [--rate R]
//       drives the emulator (or, with ping, the bare server) and prints
//       "requests N errors E seconds T rps R p50-ms A p99-ms B"
//   loadgen burst --port N --connections N
//       opens N connections at once and prints how many of them had to send
//       their SYN again, and the slowest connect in ms
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Upper limits for the flags of a run, checked by Number. Each request keeps its latency as an
// 8-byte double, so 20 million of them take 160 MB before the merged copy is made.
constexpr int kMaxSeconds = 120;
constexpr long kMaxRequests = 20'000'000;
constexpr int kMaxClients = 1024;
constexpr int kIoTimeoutMs = 10'000;

// Ends the whole process, also when called while other threads run. Being noreturn, it lets
// callers go on without handling a bad value themselves.
[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "loadgen: %s\n", text.c_str());
  std::exit(1);
}

// Parsing starts at index 2, after the program name and the mode. "--port 80 --http" becomes
// {"--port": "80", "--http": "1"}. --http is the one flag without a value, and a repeated flag
// keeps its last value.
std::map<std::string, std::string> Flags(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    if (name.rfind("--", 0) != 0) Die("unexpected argument " + name);
    if (name == "--http") {
      flags[name] = "1";
    } else if (i + 1 < argc) {
      flags[name] = argv[++i];
    } else {
      Die(name + " needs a value");
    }
  }
  return flags;
}

// The fallback is returned without a range check, so a caller can pass one outside the range to
// recognise a missing flag.
long Number(const std::map<std::string, std::string>& flags, const std::string& name, long low,
            long high, long fallback) {
  auto it = flags.find(name);
  if (it == flags.end()) return fallback;
  char* end = nullptr;
  long v = std::strtol(it->second.c_str(), &end, 10);
  // An empty text parses as 0 with nothing left over, so it needs its own test. "12x" is caught by
  // the leftover "x", and a number too large for long is clamped by strtol and then fails the
  // range test.
  if (it->second.empty() || *end || v < low || v > high) {
    Die(name + " must be " + std::to_string(low) + " to " + std::to_string(high));
  }
  return v;
}

std::string Text(const std::map<std::string, std::string>& flags, const std::string& name,
                 const std::string& fallback = "") {
  auto it = flags.find(name);
  return it == flags.end() ? fallback : it->second;
}

// Returns a connected loopback socket that the caller must close, or -1.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Sends small requests at once instead of holding them back to be merged, which would distort
  // the latencies.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Set before connect, because on Linux the send timeout also limits how long connect may block.
  // The division drops any part of a second: 10000 ms gives 10 s.
  timeval tv{kIoTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One client connection, plain or TLS.
class Conn {
 public:
  // A constructor cannot return a failure, so callers must check ok() first. Without a context the
  // connection stays plain and ssl_ remains null, which is how Send and Fill choose between TLS
  // and bare socket calls.
  Conn(SSL_CTX* ctx, int port) {
    fd_ = Connect(port);
    if (fd_ < 0 || !ctx) return;
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    SSL_set_tlsext_host_name(ssl_, "localhost");
    // After a failed handshake both members are reset, so ok() reports false and the destructor
    // does not free or close them a second time.
    if (SSL_connect(ssl_) != 1) {
      SSL_free(ssl_);
      ssl_ = nullptr;
      close(fd_);
      fd_ = -1;
    }
  }
  ~Conn() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // True once the server said it closes the connection after this answer.
  bool closing() const { return closing_; }

  bool Send(const std::string& data) {
    size_t done = 0;
    // A plain write may take only part of the data, so the loop continues from what was accepted.
    // A timeout arrives as n <= 0 and counts as a failed connection.
    while (done < data.size()) {
      long n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                    : write(fd_, data.data() + done, data.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads one response; its status, or 0 when the connection failed.
  int Receive(std::string& body) {
    size_t head_end;
    // The search comes before the read because bytes of this response may already be in buf_ from
    // an earlier read.
    while ((head_end = buf_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return 0;
    }
    std::string head = buf_.substr(0, head_end);
    int status = 0;
    if (std::sscanf(head.c_str(), "HTTP/1.%*d %d", &status) != 1) return 0;
    size_t length = 0;
    // pos stands on the line break before each header, so the status line is skipped and pos + 2
    // is where the name starts. Names are compared without regard to case. Without a
    // Content-Length the body is taken as empty.
    for (size_t pos = head.find("\r\n"); pos != std::string::npos;
         pos = head.find("\r\n", pos + 2)) {
      const char* line = head.c_str() + pos + 2;
      if (strncasecmp(line, "content-length:", 15) == 0) {
        length = std::strtoul(line + 15, nullptr, 10);
      } else if (strncasecmp(line, "connection: close", 17) == 0) {
        closing_ = true;
      }
    }
    while (buf_.size() < head_end + 4 + length) {
      if (!Fill()) return 0;
    }
    body = buf_.substr(head_end + 4, length);
    // Removes just this response. Whatever was read beyond it stays for the next call on a kept
    // connection.
    buf_.erase(0, head_end + 4 + length);
    return status;
  }

 private:
  bool Fill() {
    char chunk[16384];
    long n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<size_t>(n));
    // The chunk is appended first; a buffer that has reached 64 MiB then counts as a failure, so
    // an endless answer cannot fill the memory.
    return buf_.size() < (64u << 20);
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  std::string buf_;
  bool closing_ = false;
};

// One context serves all connections of a run, and a certificate file that cannot be loaded ends
// the program. The caller keeps the context until the process exits.
SSL_CTX* ClientContext(const std::string& cacert) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A full handshake every time, as a new client process makes it.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  // Tickets are the other way to resume a session, so they are turned off together with the cache.
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  if (SSL_CTX_load_verify_locations(ctx, cacert.c_str(), nullptr) != 1) {
    Die("cannot load " + cacert);
  }
  // Makes SSL_connect fail when the server's certificate does not chain to the loaded CA.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return ctx;
}

// The value of a JSON string member in a flat answer; empty when absent.
std::string Field(const std::string& body, const std::string& name) {
  // Matches the compact spelling without a space after the colon and takes the first hit: "id" in
  // {"id":"k1"} gives k1. Escapes are not decoded, so a value ends at the first quote.
  std::string needle = "\"" + name + "\":\"";
  size_t pos = body.find(needle);
  if (pos == std::string::npos) return "";
  pos += needle.size();
  size_t end = body.find('"', pos);
  return end == std::string::npos ? "" : body.substr(pos, end - pos);
}

// What the requests of a client have in common. Clients keep a reference to it, so it must outlive
// them and stay unchanged while their threads run.
struct Target {
  SSL_CTX* ctx = nullptr;  // nullptr: plain HTTP
  int port = 0;
  std::string token;
  std::string instance;
  bool keep_alive = true;
};

// Builds a whole HTTP/1.1 request. An empty token, instance or content type leaves its header out,
// which the log-in relies on because it has no token yet. Content-Length is sent even for an empty
// body.
std::string Request(const Target& t, const std::string& method, const std::string& path,
                    const std::string& body, const std::string& content_type = "") {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!t.token.empty()) r += "Authorization: Bearer " + t.token + "\r\n";
  if (!t.instance.empty()) r += "meridex-instance: " + t.instance + "\r\n";
  if (!content_type.empty()) r += "Content-Type: " + content_type + "\r\n";
  r += "Accept: application/json\r\n";
  r += t.keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
// "extractable":false asks for a root key, the kind that can wrap.
std::string CreateBody(const std::string& name) {
  return R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},)"
         R"("resources":[{"type":"application/vnd.zephra.kms.key+json","name":")" +
         name + R"(","extractable":false}]})";
}

// One client: a connection it keeps, or one per request.
class Client {
 public:
  explicit Client(const Target& t) : t_(t) {}

  // Sends one request and reads its answer; the status, 0 on a failed connection.
  int Call(const std::string& request, std::string& body) {
    // Connecting and the TLS handshake happen inside the call, so with one connection per request
    // they are part of the measured latency.
    if (!conn_ || !t_.keep_alive) conn_ = std::make_unique<Conn>(t_.ctx, t_.port);
    int status = 0;
    if (conn_->ok() && conn_->Send(request)) status = conn_->Receive(body);
    // A failed connection is dropped and the request is not sent again; the next call opens a new
    // one. Dropping it also discards half-read bytes that would otherwise be taken for the next
    // answer.
    if (!status || !t_.keep_alive || conn_->closing()) conn_.reset();
    return status;
  }

 private:
  const Target& t_;
  std::unique_ptr<Conn> conn_;
};

// One per client thread. Each thread writes only its own, and they are merged after the threads
// are joined, so no lock is needed.
struct Tally {
  std::vector<double> latencies_ms;
  long errors = 0;
};

// Logs in once, starts the client threads, lets each prepare its key, then releases them together
// and merges their tallies into one line of figures.
int Run(const std::map<std::string, std::string>& flags) {
  Target t;
  // The fallback 0 lies outside the allowed range, so it can only mean that the flag is missing.
  t.port = static_cast<int>(Number(flags, "--port", 1, 65535, 0));
  if (!t.port) Die("--port is required");
  bool http = flags.count("--http") > 0;
  if (!http) t.ctx = ClientContext(Text(flags, "--cacert"));
  std::string connection = Text(flags, "--connection", "keep-alive");
  if (connection != "keep-alive" && connection != "new") Die("--connection: keep-alive or new");
  int clients = static_cast<int>(Number(flags, "--clients", 1, kMaxClients, 16));
  int seconds = static_cast<int>(Number(flags, "--seconds", 1, kMaxSeconds, 5));
  long max_requests = Number(flags, "--max-requests", 1, kMaxRequests, 1'000'000);
  std::string list_limit = std::to_string(Number(flags, "--list-limit", 1, 5000, 20));
  // Requests a second for all clients together; 0: as fast as the answers come.
  double rate = static_cast<double>(Number(flags, "--rate", 0, 1'000'000, 0));
  std::string mix_text = Text(flags, "--mix", "create,wrap,unwrap,get,list");
  std::vector<std::string> mix;
  // For "get,list" the first comma is at 3, so the next piece starts at 4; it ends at 8, and pos 9
  // stops the loop. An empty text or a trailing comma yields an empty piece, which the check below
  // refuses, so mix has at least one entry for the modulo later on.
  for (size_t pos = 0; pos <= mix_text.size();) {
    size_t comma = mix_text.find(',', pos);
    if (comma == std::string::npos) comma = mix_text.size();
    mix.push_back(mix_text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  for (const auto& op : mix) {
    if (op != "create" && op != "wrap" && op != "unwrap" && op != "get" && op != "list" &&
        op != "ping") {
      Die("unknown operation " + op);
    }
  }
  // Only ping on its own skips the log-in and key setup, as the bare server has neither. Mixed
  // with other operations it still needs both.
  bool ping = mix == std::vector<std::string>{"ping"};

  std::string body;
  if (!ping) {
    // A copy, so that the log-in uses a connection of its own whatever --connection says.
    Target login = t;
    login.keep_alive = false;
    Client c(login);
    std::string form =
        "grant_type=urn:zephra:params:oauth:grant-type:apikey&apikey=" + Text(flags, "--api-key") +
        "&response_type=cloud_iam";
    int status = c.Call(
        Request(login, "POST", "/identity/token", form, "application/x-www-form-urlencoded"), body);
    t.token = Field(body, "access_token");
    if (status != 200 || t.token.empty())
      Die("log-in failed with status " + std::to_string(status));
    t.instance = Text(flags, "--instance");
  }
  t.keep_alive = connection == "keep-alive";

  std::atomic<long> issued{0};
  std::atomic<int> setup_failures{0};
  // Sized before the threads start, because they keep references to its elements and growing it
  // would move them.
  std::vector<Tally> tallies(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  // Every client makes its key first; the clock starts once all are ready.
  std::latch ready(clients), go(1);
  Clock::time_point start, deadline;
  for (int n = 0; n < clients; ++n) {
    threads.emplace_back([&, n] {
      Client c(t);
      Tally& tally = tallies[static_cast<size_t>(n)];
      std::string answer, key, ciphertext;
      // The unwrap requests must repeat this text, since the ciphertext made during setup is bound
      // to it.
      std::string aad = R"("aad":["loadgen"])";
      std::string dek = R"("plaintext":"ZGF0YSBlbmNyeXB0aW9uIGtleSBvZiBsb2FkZ2Vu")";
      bool failed = false;
      // The conditions run from left to right, so the wrap is sent only once the key's ID is
      // known, and a wrong status or a missing field at any step marks the client as failed.
      if (!ping) {
        // Each client's own root key and one ciphertext under it.
        if (c.Call(Request(t, "POST", "/api/v2/keys", CreateBody("loadgen-" + std::to_string(n))),
                   answer) != 201 ||
            (key = Field(answer, "id")).empty() ||
            c.Call(Request(t, "POST", "/api/v2/keys/" + key + "?action=wrap",
                           "{" + dek + "," + aad + "}"),
                   answer) != 200 ||
            (ciphertext = Field(answer, "ciphertext")).empty()) {
          failed = true;
        }
      }
      // Reached by failed clients too; without their count-down the main thread would wait
      // forever.
      ready.count_down();
      go.wait();
      if (failed) {
        // Counted as one failed request; the other clients go on.
        ++tally.errors;
        ++setup_failures;
        return;
      }
      // Client n takes numbers n, n + clients, and so on, so no two clients share one. With 16
      // clients and five operations, client 0 gets 0, 16, 32, which select operations 0, 1 and 2.
      // The shared counter goes up only before the deadline and stops all clients together at
      // max_requests; setup requests are not counted.
      for (long i = n; Clock::now() < deadline && issued++ < max_requests; i += clients) {
        const std::string& op = mix[static_cast<size_t>(i) % mix.size()];
        std::string request;
        int want = 200;
        if (op == "ping") {
          request = Request(t, "GET", "/", "");
        } else if (op == "create") {
          request = Request(t, "POST", "/api/v2/keys",
                            CreateBody("load-" + std::to_string(n) + "-" + std::to_string(i)));
          want = 201;
        } else if (op == "wrap") {
          request = Request(t, "POST", "/api/v2/keys/" + key + "?action=wrap",
                            "{" + dek + "," + aad + "}");
        } else if (op == "unwrap") {
          request = Request(t, "POST", "/api/v2/keys/" + key + "?action=unwrap",
                            R"({"ciphertext":")" + ciphertext + "\"," + aad + "}");
        } else if (op == "get") {
          request = Request(t, "GET", "/api/v2/keys/" + key, "");
        } else {
          request = Request(t, "GET", "/api/v2/keys?limit=" + list_limit + "&offset=0", "");
        }
        auto before = Clock::now();
        if (rate > 0) {
          // Paced: each request has its moment, and its latency counts from
          // then, so a server that falls behind shows it.
          auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(i) / rate));
          // At 100 requests a second, number 16 is due 160 ms after the start. Sent late at 200 ms
          // and answered at 210 ms, it is recorded as 50 ms, not 10.
          if (due > before) std::this_thread::sleep_until(due);
          before = due;
        }
        int status = c.Call(request, answer);
        auto after = Clock::now();
        if (status != want) ++tally.errors;
        // Wrong answers are recorded here as well, so the request count and the percentiles
        // include them.
        tally.latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(after - before).count());
      }
    });
  }
  ready.wait();
  start = Clock::now();
  deadline = start + std::chrono::seconds(seconds);
  go.count_down();
  for (auto& th : threads) th.join();
  // Taken after the joins, so it includes requests still under way at the deadline and can exceed
  // --seconds. The rate is computed from this real duration.
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (setup_failures == clients) Die("no client could make its key");
  std::vector<double> all;
  long errors = 0;
  for (auto& tally : tallies) {
    all.insert(all.end(), tally.latencies_ms.begin(), tally.latencies_ms.end());
    errors += tally.errors;
  }
  // Also protects the percentile below, where size() - 1 would wrap around for an empty vector.
  if (all.empty()) Die("no request was made");
  if (setup_failures)
    std::fprintf(stderr, "loadgen: %d clients could not make their key\n", setup_failures.load());
  std::sort(all.begin(), all.end());
  // Picks from the sorted values by rank: with 10 of them, p50 takes index 5 and p99 takes index
  // 9. The minimum keeps the index inside the vector.
  auto pct = [&](double p) {
    return all[std::min(all.size() - 1, static_cast<size_t>(p * static_cast<double>(all.size())))];
  };
  std::printf("requests %zu errors %ld seconds %.2f rps %.0f p50-ms %.2f p99-ms %.2f\n", all.size(),
              errors, elapsed, static_cast<double>(all.size()) / elapsed, pct(0.50), pct(0.99));
  return 0;
}

// The bare server: handshake, read one request head, answer, close.
int Serve(const std::map<std::string, std::string>& flags) {
  int threads = static_cast<int>(Number(flags, "--threads", 1, 256, 8));
  int seconds = static_cast<int>(Number(flags, "--seconds", 1, 3600, 300));
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION);
  if (SSL_CTX_use_certificate_chain_file(ctx, Text(flags, "--cert").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, Text(flags, "--key").c_str(), SSL_FILETYPE_PEM) != 1) {
    Die("cannot load the certificate and key");
  }
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the kernel picks a free one; getsockname reads it back for the printed
  // line.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 4096) != 0 ||
      getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Die("cannot listen");
  }
  std::printf("port %d\n", ntohs(addr.sin_port));
  // Output to a pipe is buffered, so without the flush a script waiting for the port would not see
  // it while the server runs.
  std::fflush(stdout);
  // Each thread accepts and serves one connection at a time, so the thread count limits the
  // handshakes in progress. The threads have no stop signal: they are detached and end with the
  // process after the sleep below.
  for (int n = 0; n < threads; ++n) {
    std::thread([&] {
      for (;;) {
        int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Limits how long a silent client can hold up a thread in a single read or write.
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
          std::string head;
          char chunk[4096];
          // The blank line may be split between two reads, so the whole head is searched again
          // each time. The size limit ends a head that never finishes.
          while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0) break;
            head.append(chunk, static_cast<size_t>(n));
          }
          static const char kAnswer[] =
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
              "Connection: close\r\n\r\n{}";
          // The size without the terminating zero byte. Content-Length 2 in the text must match
          // its "{}" body.
          SSL_write(ssl, kAnswer, sizeof kAnswer - 1);
          SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
      }
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

// Opens all connections at once, non-blocking, and waits for each to complete.
int Burst(const std::map<std::string, std::string>& flags) {
  int port = static_cast<int>(Number(flags, "--port", 1, 65535, 0));
  int count = static_cast<int>(Number(flags, "--connections", 1, 4096, 1024));
  std::vector<pollfd> fds;
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) Die("cannot make a socket: " + std::string(std::strerror(errno)));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally reports EINPROGRESS, which means the handshake has started;
    // other errors end the run.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
      Die("connect failed: " + std::string(std::strerror(errno)));
    }
    fds.push_back({fd, POLLOUT, 0});
  }
  size_t pending = fds.size();
  int retransmitted = 0;
  while (pending) {
    if (Clock::now() - start > std::chrono::seconds(10))
      Die("connections still pending after 10 s");
    // Waking at least once a second lets the 10-second limit above take effect even when no
    // connection makes progress.
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) Die("poll failed");
    for (auto& p : fds) {
      if (p.fd >= 0 && p.revents) {
        int err = 0;
        socklen_t len = sizeof err;
        // A socket becomes ready on failure as well as on success; SO_ERROR tells the two apart.
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) Die("a connection failed: " + std::string(std::strerror(err)));
        tcp_info info{};
        len = sizeof info;
        // Nothing has been sent on the socket beyond the connection setup, so a retransmission
        // counted here was of the SYN. That happens when the server's queue overflows and the SYN
        // is dropped.
        if (getsockopt(p.fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_total_retrans) {
          ++retransmitted;
        }
        close(p.fd);
        // poll ignores negative descriptors, so finished entries can stay in the vector, and the
        // test of p.fd keeps them from being counted twice.
        p.fd = -1;
        --pending;
      }
    }
  }
  // The time runs from before the first socket was made until the last connection was seen to
  // complete.
  std::printf("connected %d retransmitted %d slowest-ms %.1f\n", count, retransmitted,
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a connection the peer has closed would otherwise kill the process; now the write
  // fails and is handled as an error.
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) Die("usage: loadgen serve|run|burst [flags]");
  std::string mode = argv[1];
  auto flags = Flags(argc, argv);
  if (mode == "serve") return Serve(flags);
  if (mode == "run") return Run(flags);
  if (mode == "burst") return Burst(flags);
  Die("unknown mode " + mode);
}
