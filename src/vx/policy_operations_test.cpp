/*
 * Checks reading and setting a key's policy over a loopback server, from the escaped path and
 * Prefer header to the decoded fields. Reply sets the answer for the calls that follow, and
 * requests() grows over the whole test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vx/api.h"
#include "vx/test_server.h"

namespace vx {
namespace {

namespace http = platform::http;
using loopback::TestServer;
using ::testing::ElementsAre;

class PolicyOperationsTest : public ::testing::Test {
 protected:
  // The client is built from this server, so it has to be declared first.
  TestServer server;
  std::unique_ptr<API> api =
      loopback::NewTestClient(server, {.Authorization = "Bearer svc", .InstanceID = "i-1"});
  http::Context ctx;
};

TEST_F(PolicyOperationsTest, GetReadsTheFirstPolicy) {
  server.Reply(200, R"({"metadata":{"collectionType":"p","collectionTotal":1},"resources":[)"
                    R"({"type":"p","createdby":"me","createdat":"2020-01-01T00:00:00Z",)"
                    R"("updatedat":"2021-02-03T04:05:06Z","updatedby":"you",)"
                    R"("rotation":{"interval_month":3}}]})");
  // The blank in the ID arrives as %20.
  auto [policy, err] = api->GetPolicy(ctx, "k 1");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/k%201/policies");
  EXPECT_EQ(policy.CreatedBy, "me");
  EXPECT_EQ(policy.UpdatedBy, "you");
  ASSERT_TRUE(policy.LastUpdateDate);
  EXPECT_EQ(policy.LastUpdateDate->year, 2021);
  EXPECT_EQ(policy.Rotation.Interval, 3);

  server.Reply(200, R"({"resources":[]})");
  EXPECT_EQ(api->GetPolicy(ctx, "k").second.Error(), "the service answered without a policy");
}

TEST_F(PolicyOperationsTest, SetPutsOnePolicyWithTheKeyCollectionType) {
  server.Reply(200, R"({"resources":[{"rotation":{"interval_month":0},"updatedby":"me"}]})");
  // An interval of 0 is accepted and sent, and the question mark in the ID becomes %3F, so it does
  // not start a query.
  auto [policy, err] = api->SetPolicy(ctx, "k?1", PreferMinimal, 0);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(policy.UpdatedBy, "me");
  auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.target, "/api/v2/keys/k%3F1/policies");
  EXPECT_THAT(sent.Values("Prefer"), ElementsAre("return=minimal"));
  EXPECT_EQ(sent.body,
            R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json",)"
            R"("collectionTotal":1},"resources":[{"type":"application/vnd.zephra.kms.policy+json",)"
            R"("rotation":{"interval_month":0}}]})");

  // Negative intervals are not refused either; the lowest int64 goes out digit for digit.
  ASSERT_FALSE(api->SetPolicy(ctx, "k", PreferMinimal, INT64_MIN).second);
  EXPECT_NE(server.requests().back().body.find(R"("interval_month":-9223372036854775808})"),
            std::string::npos);

  EXPECT_EQ(api->SetPolicy(ctx, "k", static_cast<PreferReturn>(-1), 3).second.Error(),
            "invalid PreferReturn value -1");
  // The two accepted calls are counted; the refused preference added none.
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace vx
