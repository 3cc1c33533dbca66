// The service client's answer decoding. The first part names the
// operations to run, one letter each (see kOperations; a digit sets the
// dump level, "T" fetches a token with an API key first); the other parts
// are the answers, taken in order.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/stdio.h"
#include "vx/api.h"

namespace {

const std::optional<platform::Time> kNoExpiry;

// Arguments are fixed, as the answers are what varies, and results are dropped because an error is
// a valid outcome. Letters without a case do nothing, which lets 'T' and the digits sit in the
// same string.
void RunOperation(vx::API& api, char op) {
  const platform::http::Context ctx;
  const std::vector<std::string> aad = {"a", "b"};
  switch (op) {
    case 'l': (void)api.GetKeys(ctx, 0, 0); break;
    case 'g': (void)api.GetKey(ctx, "k1"); break;
    case 'c': (void)api.CreateKey(ctx, "name", kNoExpiry, true); break;
    case 'r': (void)api.CreateRootKey(ctx, "name", platform::Time{.year = 2030}); break;
    case 'i': (void)api.CreateImportedKey(ctx, "n", kNoExpiry, "cGF5", false, "lk", "tok"); break;
    case 'd': (void)api.DeleteKey(ctx, "k1", vx::PreferRepresentation); break;
    case 'D': (void)api.DeleteKey(ctx, "k1", vx::PreferMinimal); break;
    case 'w': (void)api.Wrap(ctx, "k1", "cGxhaW4=", aad); break;
    case 'W': (void)api.WrapCreateDEK(ctx, "k1", aad); break;
    case 'u': (void)api.Unwrap(ctx, "k1", "Y2lwaGVy", aad); break;
    case 'U': (void)api.UnwrapV2(ctx, "k1", "Y2lwaGVy", {}); break;
    case 'o': (void)api.Rotate(ctx, "k1", ""); break;
    case 'L': (void)api.CreateLocker(ctx, "inst", 10, 1); break;
    case 'k': (void)api.GetLockerTransportKey(ctx, "inst", "lock"); break;
    case 'm': (void)api.GetLockerMetadata(ctx, "inst", "lock"); break;
    case 'p': (void)api.GetPolicy(ctx, "k1"); break;
    case 'P': (void)api.SetPolicy(ctx, "k1", vx::PreferRepresentation, 3); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Seventeen parts are the operation letters plus up to 16 answers, matching the cap of 16
  // letters below.
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 17);
  std::string ops = parts.front();
  if (ops.size() > 16) ops.resize(16);
  parts.erase(parts.begin());

  vx::ClientConfig config{.BaseURL = "https://vx.test", .InstanceID = "inst"};
  if (ops.find('T') != std::string::npos) {
    config.APIKey = "key";
    config.TokenURL = "https://iam.test/identity/token";
  } else {
    config.Authorization = "Bearer abc";
  }
  // The last digit from 0 to 4 wins and holds for the whole run, as it is read before the client
  // is made: "1l3g" runs both operations at level 3.
  for (char c : ops) {
    if (c >= '0' && c <= '4') config.Verbose = c - '0';
  }
  // Handed straight to the client, so the queue set by SetTransportAnswers plays no part here.
  auto transport = std::make_shared<fuzz::QueueTransport>(std::move(parts));
  platform::CapturedStdio stdio;
  auto [api, err] = vx::New(config, transport);
  // The input changes only the credentials and the dump level, so an error here counts as a broken
  // invariant; Fail does not return, so the loop below runs only with a client.
  if (err) fuzz::Fail("client not made", err.Error());
  // An exchange that finds the queue empty gets a refused connection, so an input may hold fewer
  // answers than letters.
  for (char op : ops) RunOperation(*api, op);
  return 0;
}
