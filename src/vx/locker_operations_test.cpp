/*
 * Checks the locker calls against a loopback server: the request that arrived and the record read
 * from the canned answer. Reply comes before the calls it serves and stays in force until the next
 * one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vx/api.h"
#include "vx/test_server.h"

namespace vx {
namespace {

namespace http = platform::http;
using loopback::TestServer;

class LockerOperationsTest : public ::testing::Test {
 protected:
  // Declared before api so that it exists when the client is built and is destroyed after it.
  TestServer server;
  std::unique_ptr<API> api =
      loopback::NewTestClient(server, {.Authorization = "Bearer svc", .InstanceID = "i-1"});
  http::Context ctx;
};

TEST_F(LockerOperationsTest, CreateWritesOnlyNonZeroSettings) {
  server.Reply(201, R"({"id":"L1","creationDate":"2024-05-06T07:08:09Z",)"
                    R"("expirationDate":"2024-05-06T07:18:09+02:00","maxAllowedRetrievals":3,)"
                    R"("remainingRetrievals":2})");
  // 600 is the expiration and 3 the retrieval count; the body writes them the other way round.
  auto [locker, err] = api->CreateLocker(ctx, "i-1", 600, 3);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(server.requests().back().method, "POST");
  EXPECT_EQ(server.requests().back().target, "/api/v2/lockers");
  EXPECT_EQ(server.requests().back().body, R"({"maxAllowedRetrievals":3,"expiration":600})");
  EXPECT_EQ(locker.ID, "L1");
  ASSERT_TRUE(locker.ExpirationDate);
  // The +02:00 of the answer is 2 * 3600 = 7200 seconds, so the offset is kept rather than turned
  // into UTC.
  EXPECT_EQ(locker.ExpirationDate->offset_seconds, 7200);
  EXPECT_EQ(locker.MaxAllowedRetrievals, 3);
  EXPECT_EQ(locker.RemainingRetrievals, 2);

  ASSERT_FALSE(api->CreateLocker(ctx, "i-1", 0, 0).second);
  EXPECT_EQ(server.requests().back().body, "{}");
  ASSERT_FALSE(api->CreateLocker(ctx, "i-1", INT64_MAX, 3000000000).second);
  EXPECT_EQ(server.requests().back().body,
            R"({"maxAllowedRetrievals":3000000000,"expiration":9223372036854775807})");
}

TEST_F(LockerOperationsTest, TransportKeyIsReadFromTheLockersOwnSegment) {
  server.Reply(200, R"({"id":"a/b","payload":"cHVi","importToken":"imp"})");
  // The slash in the ID is sent as %2F, so it does not start a further path segment.
  auto [key, err] = api->GetLockerTransportKey(ctx, "i-1", "a/b");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().target, "/api/v2/lockers/a%2Fb");
  EXPECT_EQ(key.Payload, "cHVi");
  EXPECT_EQ(key.ImportToken, "imp");
  EXPECT_FALSE(key.CreationDate);
}

TEST_F(LockerOperationsTest, MetadataIsAnArrayWhateverTheIdentifiers) {
  server.Reply(200, R"([{"id":"L1","remainingRetrievals":1},{"id":"L2"}])");
  auto [lockers, err] = api->GetLockerMetadata(ctx, "i-1", "L1");
  ASSERT_FALSE(err) << err.Error();
  ASSERT_EQ(lockers.size(), 2u);
  EXPECT_EQ(lockers[0].RemainingRetrievals, 1);
  EXPECT_EQ(lockers[1].ID, "L2");
  // "other" and ".." change nothing: neither reaches the target, and ".." is not refused as an ID.
  ASSERT_FALSE(api->GetLockerMetadata(ctx, "other", "..").second);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.target, "/api/v2/lockers");
    EXPECT_EQ(r.body, "");
  }

  // The array must be bare; a wrapping object with "resources" is a type mismatch here.
  server.Reply(200, R"({"resources":[]})");
  EXPECT_EQ(api->GetLockerMetadata(ctx, "i-1", "").second.Error(),
            "json: cannot unmarshal object into Go value of type []vx.LockerMetadata");
}

}  // namespace
}  // namespace vx
