/*
 * These tests run the vx command tree in-process against a loopback HTTP service and a context
 * double, then compare the exit status, both output streams and the recorded requests with literal
 * texts. The fixture points the process environment at the loopback server, and its run helper
 * builds a new command tree for each command line while the server and context live on for the
 * whole test. Request lists, refresh counts and stored settings therefore add up from one run to
 * the next, and a prepared answer is served until another replaces it. Tests that expect a refusal
 * also check that the request count did not grow. Table layout, blank lines and JSON field order
 * are compared byte for byte, so a change in formatting shows up here. A few plain tests at unit
 * level cover the helpers for additional data, base64 and setting names without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "cmd/envelope.h"
#include "cmd/keys.h"
#include "cmd/policy.h"
#include "cmd/region_set.h"
#include "cmd/fake_context.h"
#include "cmd/root.h"
#include "platform/os.h"
#include "platform/stdio.h"
#include "vx/test_server.h"

namespace cmd {
namespace {

using vx::loopback::Answer;
using vx::loopback::RecordedRequest;

// A well-formed instance ID in the plain 8-4-4-4-12 spelling, so it passes the UUID check. It
// comes back unchanged in the meridex-instance header and in the progress lines of create and
// delete.
constexpr char kInstance[] = "00112233-4455-6677-8899-aabbccddeeff";

// What one run left behind. The status is what platform::RunUntilExit returned, and the two
// streams are kept apart because several tests require a text on one of them and its absence on
// the other.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs `vx <args>` in-process against the loopback service.
class CommandTest : public ::testing::Test {
 protected:
  // The loopback address goes in through VX_PRIVATE_ADDR, which takes precedence over a stored
  // region and the host's region. VX_SKIP_VERIFY is removed so that a value from the developer's
  // shell cannot influence the runs.
  void SetUp() override {
    platform::Setenv("VX_PRIVATE_ADDR", server.url());
    platform::Setenv("VX_INSTANCE_ID", kInstance);
    platform::Unsetenv("VX_SKIP_VERIFY");
  }
  // VX_TARGET_REGION is cleared here although SetUp never sets it: region-set writes it into the
  // process environment, and without this it would leak into whichever test runs next.
  void TearDown() override {
    platform::Unsetenv("VX_PRIVATE_ADDR");
    platform::Unsetenv("VX_INSTANCE_ID");
    platform::Unsetenv("VX_TARGET_REGION");
  }

  // Runs one command line with the given text as standard input and returns everything it
  // produced. It may be called repeatedly in a test; only the command tree, the instance ID global
  // and the captured streams start anew.
  Outcome Run(std::vector<std::string> args, std::string input = "") {
    // The instance ID is a global of the program, so the value of an earlier -i would otherwise
    // still be in place for a run that gives no flag.
    vxInstanceID.clear();
    // The capture has to exist before the command runs and has to outlive it, as the streams are
    // read from it in the return statement below.
    platform::CapturedStdio io(std::move(input));
    // A new tree for every run keeps flag values parsed by an earlier run from showing up in this
    // one.
    auto root = VxRoot(context);
    // As the plug-in's Run does: a framework error ends the run with 1.
    int status = platform::RunUntilExit([&] {
      // Only errors that ExecuteWithArgs hands back, such as an unknown flag or a wrong argument
      // count, become status 1 here. Commands that end the run themselves carry their own status,
      // for example 3 for a locker command whose token refresh fails.
      if (root->ExecuteWithArgs(args)) platform::Exit(1);
    });
    return {status, io.out(), io.err()};
  }

  // The usage that a freshly built, unattached copy of a command prints.
  std::string FreshUsage(std::unique_ptr<platform::cli::Command> fresh) {
    // Usage goes to standard error, hence err() and not out(). The command is owned by this call
    // and destroyed on return, so it never becomes part of a tree.
    platform::CapturedStdio io;
    fresh->Usage();
    return io.err();
  }

  // Answers persist: after one Reply, each later request gets the same answer until the next
  // Reply. The recorded requests are never reset within a test, so checks look at back() or
  // compare counts.
  vx::loopback::TestServer server;
  // Its stored settings, region, refresh error and refresh counter survive from one Run to the
  // next, which lets a test change one condition and run again.
  testing::FakeContext context;
};

// The two entries differ on purpose: only the first has a creation date, which shows that JSON
// output leaves out an absent field, and only the second has characters that JSON output escapes
// while the table prints them raw.
const char kKeysAnswer[] = R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json",
  "collectionTotal":2},"resources":[
  {"id":"k1","name":"one","crn":"crn:1","extractable":false,
   "creationDate":"2019-03-04T10:20:30.5Z"},
  {"id":"key-22","name":"two<&>","crn":"crn:22","extractable":true}]})";

// Table columns are as wide as their longest cell plus three blanks, except the last, which just
// gets three blanks after each cell. Here key-22 is 6 wide, so the first column takes 9 characters
// and k1 is followed by 7 blanks, while "one" is followed by 3.
TEST_F(CommandTest, ListPrintsTableAndSendsOnePageWithFreshToken) {
  server.Reply(200, kKeysAnswer);
  Outcome r = Run({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Retrieving keys...\n\nSUCCESS\n\n"
            "Key ID   Key Name   \n"
            "k1       one   \n"
            "key-22   two<&>   \n\n");
  // This is an ASSERT because the next line indexes the first request; going on with an empty list
  // would be undefined behaviour.
  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest req = server.requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/api/v2/keys?limit=200&offset=0");
  EXPECT_EQ(req.Values("Authorization"), std::vector<std::string>{"Bearer fresh-token"});
  EXPECT_EQ(req.Values("meridex-instance"), std::vector<std::string>{kInstance});
  // One command costs exactly one token refresh, and the token sent is the refreshed one.
  EXPECT_EQ(context.refreshes, 1);
}

// With the CRN column added, Key Name is no longer last and gets padded: "one" is followed by 8
// blanks, making 11, the 8 characters of the heading plus 3.
TEST_F(CommandTest, ListJsonAndCrnForms) {
  server.Reply(200, kKeysAnswer);
  Outcome crn = Run({"list", "--crn"});
  EXPECT_EQ(crn.out,
            "Retrieving keys...\n\nSUCCESS\n\n"
            "Key ID   Key Name   CRN   \n"
            "k1       one        crn:1   \n"
            "key-22   two<&>     crn:22   \n\n");

  // --crn has no effect on JSON; the progress line is suppressed.
  Outcome json = Run({"list", "-c", "-o", "json"});
  EXPECT_EQ(json.out,
            "[\n\t{\n\t\t\"id\": \"k1\",\n\t\t\"name\": \"one\",\n\t\t\"creationDate\": "
            "\"2019-03-04T10:20:30.5Z\",\n\t\t\"extractable\": false,\n\t\t\"crn\": \"crn:1\"\n\t},"
            "\n\t{\n\t\t\"id\": \"key-22\",\n\t\t\"name\": \"two\\u003c\\u0026\\u003e\",\n\t\t"
            "\"extractable\": true,\n\t\t\"crn\": \"crn:22\"\n\t}\n]\n");

  // An answer without a resources field prints null, while an explicit empty list prints [].
  // Scripts can see the difference, so the two must not be merged.
  server.Reply(200, R"({"metadata":{}})");
  EXPECT_EQ(Run({"list", "--output=json"}).out, "null\n");
  server.Reply(200, R"({"resources":[]})");
  EXPECT_EQ(Run({"list", "--output=json"}).out, "[]\n");
  // Any other output value picks the table but still drops the progress line.
  EXPECT_EQ(Run({"list", "--output=yaml"}).out.rfind("SUCCESS", 0), 0u);
}

// The list command asks for at most 200 keys, so a page of exactly 200 may have been cut off. The
// note follows from the full page and not from the total: the answer below gives a total of 200
// and the note still appears.
TEST_F(CommandTest, AFullPageIsNotedOnStandardErrorOnly) {
  // Builds an answer with keys k0 to k(count-1) and a matching total, so page(200) ends with k199.
  auto page = [](int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
      keys += (i ? "," : "") + std::string(R"({"id":"k)") + std::to_string(i) + R"(","name":"n"})";
    }
    return R"({"metadata":{"collectionTotal":)" + std::to_string(count) + R"(},"resources":[)" +
           keys + "]}";
  };
  const std::string note = "Note: only the first 200 keys are shown; the instance may hold more.\n";
  // One key below the limit is the boundary case: the page cannot have been cut, so standard error
  // stays empty.
  server.Reply(200, page(199));
  Outcome short_page = Run({"list"});
  EXPECT_EQ(short_page.err, "");
  server.Reply(200, page(200));
  Outcome full = Run({"list"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err, note);
  EXPECT_NE(full.out.find("k199 "), std::string::npos);
  EXPECT_EQ(full.out.find("Note"), std::string::npos);
  server.Reply(200, page(200));
  Outcome json = Run({"list", "-o", "json"});
  EXPECT_EQ(json.err, note);
  // rfind with position 0 can only match at the very start, so this is a prefix test: the JSON
  // begins straight away and the note has not been mixed into it.
  EXPECT_EQ(json.out.rfind("[\n", 0), 0u);
}

TEST_F(CommandTest, ServiceErrorIsFailureBlock) {
  server.Reply(404, R"({"resources":[{"errorMsg":"Not Found: key does not exist"}]})");
  Outcome r = Run({"get", "no-such/key"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Grabbing info for key id: no-such/key...\n\nFAILED\n\nNot Found: key does not "
            "exist\n\n");
  // The slash in the key ID is sent as %2F. Left as it is, it would split the ID into two path
  // segments and address something other than a key.
  EXPECT_EQ(server.requests().at(0).target, "/api/v2/keys/no-such%2Fkey");
}

// Each row has a wrong number of arguments, too many or too few, or in the case of policy no
// subcommand. The message belongs on standard output and the usage on standard error.
TEST_F(CommandTest, IncorrectUsageTextsAndFreshUsage) {
  using Constructor = std::unique_ptr<platform::cli::Command> (*)(plugin::PluginContext&);
  // The constructor is kept as a function pointer so the loop can build a second, unattached copy
  // of the same command and compare usages.
  struct Case {
    std::vector<std::string> args;
    Constructor command;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"create"}, VxCreate, "Incorrect usage. To create a key, provide KEY_NAME as an argument.\n"},
      {{"list", "x"}, VxList, "Incorrect usage. No arguments are required to list keys.\n"},
      {{"get", "a", "b"}, VxGet, "Incorrect usage. To get a key, provide KEY_ID as an argument.\n"},
      {{"delete"}, VxDelete, "Incorrect usage. To delete a key, provide KEY_ID as an argument.\n"},
      {{"wrap"}, VxWrap, "Incorrect usage. To wrap a key, provide ROOT_KEY_ID as an argument.\n"},
      {{"unwrap", "k"},
       VxUnwrap,
       "Incorrect usage. To unwrap a key, provide ROOT_KEY_ID and CIPHERTEXT_FROM_WRAP as "
       "arguments.\n"},
      {{"rotate"}, VxRotate, "Incorrect usage. To rotate a key, provide ROOT_KEY_ID as an argument.\n"},
      {{"region-set", "a", "b"},
       VxRegionSet,
       "Incorrect usage. To target an Zephra Divov region, provide ZEPHRA_CLOUD_REGION as an "
       "argument.\n"},
      {{"policy"}, VxPolicy,
       "Incorrect usage. To get/set a policy for a key, use get/set subcommands.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.err, FreshUsage(c.command(context)));
    // A fresh copy was never executed: it has no help flag.
    EXPECT_EQ(r.err.find("-h, --help"), std::string::npos);
  }
  // One check after the loop covers all rows, since the server keeps its request list for the
  // whole test.
  EXPECT_TRUE(server.requests().empty());
}

// A script with an unset variable passes an empty ID, which as a path would
// address the whole collection: refused before the token refresh.
TEST_F(CommandTest, EmptyIdentifiersAreRefusedBeforeAnyExchange) {
  using Constructor = std::unique_ptr<platform::cli::Command> (*)(plugin::PluginContext&);
  struct Case {
    std::vector<std::string> args;
    Constructor command;  // null: the usage of the executed locker subcommand
    std::string text;
  };
  // Commands name the argument differently: get, delete and policy speak of KEY_ID, while wrap,
  // unwrap and rotate speak of ROOT_KEY_ID.
  const std::string key =
      "Incorrect usage. KEY_ID is empty; provide a non-empty KEY_ID as an "
      "argument.\n";
  const std::string root =
      "Incorrect usage. ROOT_KEY_ID is empty; provide a non-empty "
      "ROOT_KEY_ID as an argument.\n";
  const std::string locker =
      "Incorrect usage. LOCKER_ID is empty; provide a non-empty "
      "LOCKER_ID as an argument.\n";
  // Everything except the empty ID is acceptable in these rows. QUJD, for instance, is valid
  // base64 for ABC, so the refusal can only come from the ID.
  const std::vector<Case> cases = {
      {{"get", ""}, VxGet, key},
      {{"delete", "", "-o", "json"}, VxDelete, key},
      {{"wrap", "", "-p", "QUJD"}, VxWrap, root},
      {{"unwrap", "", "QUJD"}, VxUnwrap, root},
      {{"rotate", ""}, VxRotate, root},
      {{"policy", "get", ""}, VxGetPolicy, key},
      {{"policy", "set", "", "-p", "2"}, VxSetPolicy, key},
      {{"locker", "get", ""}, nullptr, locker},
      {{"locker", "metadata", ""}, nullptr, locker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.text);
    if (c.command) {
      EXPECT_EQ(r.err, FreshUsage(c.command(context)));
    } else {
      EXPECT_NE(r.err.find("USAGE:"), std::string::npos);
    }
  }
  // Zero refreshes shows that the check comes before the token exchange, not merely before the
  // request to the service.
  EXPECT_EQ(context.refreshes, 0);
  EXPECT_TRUE(server.requests().empty());
}

// Options are listed by long name, not by short letter, which puts import-token (-t) before
// key-material (-k). The output option has no short letter here and is indented so the long names
// stay aligned.
TEST_F(CommandTest, FreshUsageOfCreate) {
  Outcome r = Run({"create"});
  EXPECT_EQ(r.err,
            "NAME:\n  vidudizizir vx create - Create a new key or add an existing key.\n\n"
            "USAGE:\n  vidudizizir vx create KEY_NAME [command options]\n\n"
            "EXAMPLE:\n  vidudizizir vx create my-imported-root-key -k TXlEZWtWYWx1ZTEyMw==\n\n"
            "OPTIONS:\n"
            "  -t, --import-token string   Use the indicated locker import token.\n"
            "  -k, --key-material string   Import a base64 encoded key material. To generate a "
            "new key, omit this option.\n"
            "  -c, --locker-id string      Use the indicated locker transport key.\n"
            "      --output string         Used to designate the output as JSON\n"
            "  -s, --standard-key          Create a standard key. To create a root key, omit this "
            "option.\n\n"
            "GLOBAL OPTIONS:\n"
            "  -i, --instance-id string   Target a Vornix service instance. You can use this flag "
            "instead of an environment variable.\n\n");
}

TEST_F(CommandTest, InstanceAndEndpointChecks) {
  const std::string hint =
      "To retrieve your instance ID, run 'zephracloud resource service-instances' to get the "
      "name of your Vornix service instance.\nThen run 'zephracloud resource service-instance "
      "<instance_name> --id' to retrieve your instance ID.";

  // With the endpoint still set, the missing instance ID is the only thing wrong, so its message
  // is the one shown.
  platform::Unsetenv("VX_INSTANCE_ID");
  Outcome missing = Run({"list"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "\nFAILED\n\nYou must specify an instance ID by using an environment variable or the "
            "'-i, --instance-id' flag.\n\n" + hint + "\n\n");

  // The flag wins over the environment; braces and the urn prefix pass and
  // are sent as typed.
  platform::Setenv("VX_INSTANCE_ID", "not-a-uuid");
  server.Reply(200, kKeysAnswer);
  // A braced UUID passes the check, and the header carries the braces too: the value is validated
  // but not rewritten into the plain form.
  const std::string braced = std::string("{") + kInstance + "}";
  EXPECT_EQ(Run({"list", "-i", braced}).status, 0);
  EXPECT_EQ(server.requests().back().Values("meridex-instance"), std::vector<std::string>{braced});
  EXPECT_EQ(Run({"list", "--instance-id", std::string("urn:uuid:") + kInstance}).status, 0);

  // This ID has the right length, 36, and 32 hex digits, but its last dash sits one place too far
  // right, giving groups of 8-4-4-5-11. It shows that dash positions are checked and not just the
  // digits.
  Outcome invalid = Run({"list", "-i", "00112233-4455-6677-8899a-abbccddeeff"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out,
            "\nFAILED\n\nInstance ID: '00112233-4455-6677-8899a-abbccddeeff' is not a valid "
            "uuid.\n\n" + hint + "\n\n");

  // Without an endpoint only the endpoint message shows, even with no instance.
  platform::Unsetenv("VX_PRIVATE_ADDR");
  platform::Unsetenv("VX_INSTANCE_ID");
  // With the address override gone, the host's region decides the endpoint, and this one has none.
  context.region = "mars-1";
  Outcome noEndpoint = Run({"list"});
  EXPECT_EQ(noEndpoint.status, 1);
  EXPECT_EQ(noEndpoint.out, "Vornix is not yet available in the region that you are logged in to.\n\n");
}

// Builds up the order of precedence step by step: the host's region first, then a stored region
// that overrides it, then the environment variable that overrides both.
TEST_F(CommandTest, GetEndpointPrefersStoredRegion) {
  platform::Unsetenv("VX_PRIVATE_ADDR");
  context.region = "eu-de";
  EXPECT_EQ(GetEndpoint(context).first, Endpoints.at("eu-de"));
  context.config.values["TARGET_REGION"] = "staging";
  EXPECT_EQ(GetEndpoint(context).first, Endpoints.at("staging"));
  // A stored region outside the table fails even though the host's region is known.
  context.config.values["TARGET_REGION"] = "removed-region";
  EXPECT_TRUE(GetEndpoint(context).second);
  // The override is returned as it stands, without a lookup or a check of its form, so even a text
  // that is no URL comes through.
  platform::Setenv("VX_PRIVATE_ADDR", "anything at all");
  EXPECT_EQ(GetEndpoint(context).first, "anything at all");
}

// The same refresh failure is reported in different ways. The list command prints a general
// message and puts the cause on standard error, whereas rotate and unwrap print the cause itself
// inside the failure block.
TEST_F(CommandTest, ClientFailureStyles) {
  context.refreshError = platform::error::New("refresh refused");
  Outcome list = Run({"list"});
  EXPECT_EQ(list.out, "FAILED\n\nInternal Error, try again.\n\n");
  // The cause is on standard error, whatever standard output says.
  EXPECT_EQ(list.err, "Token refresh failed: refresh refused\n");
  EXPECT_EQ(Run({"rotate", "k"}).out, "FAILED\n\nrefresh refused\n\n");
  EXPECT_EQ(Run({"unwrap", "k", "QUJD"}).out, "FAILED\n\nrefresh refused\n\n");
  Outcome locker = Run({"locker", "create"});
  // Locker commands use the exit status to tell the failing stage: 3 is a failed token refresh,
  // and LockerCommands shows 2 for a missing endpoint and 4 to 6 for service failures.
  EXPECT_EQ(locker.status, 3);
  EXPECT_EQ(locker.out, "FAILED\n\nInternal Error, try again later.\n\n\n");
  EXPECT_EQ(locker.err, "Token refresh failed: refresh refused\n");
  EXPECT_TRUE(server.requests().empty());

  // A cause that quotes the stored token is shown without it, and its control
  // characters are shown as escapes.
  context.refreshError =
      platform::error::New("Invalid token: fresh-token\x1b[2J is revoked (Bearer fresh-token)");
  // The token is replaced in both places. In the second one the word Bearer goes with it, so a
  // single marker stands for the whole credential.
  Outcome quoted = Run({"list"});
  EXPECT_EQ(quoted.err,
            "Token refresh failed: Invalid token: ***Value redacted***\\x1b[2J is revoked "
            "(***Value redacted***)\n");
  EXPECT_EQ(Run({"rotate", "k"}).out,
            "FAILED\n\nInvalid token: ***Value redacted***\\x1b[2J is revoked "
            "(***Value redacted***)\n\n");
}

// Text from the service or the command line cannot steer the terminal: its
// control characters show as escapes in tables and messages, while the
// JSON form stays exact.
TEST_F(CommandTest, ControlCharactersFromOutsideAreShownAsEscapes) {
  server.Reply(200, R"({"resources":[{"id":"k\u001b]0;t\u0007","name":"n\r\b\u001b[2J\u009b"}]})");
  Outcome list = Run({"list"});
  EXPECT_EQ(list.status, 0);
  // Widths are measured on the escaped text. The ID is shown as 13 characters, so the column is 16
  // wide and the 6-character heading is followed by 10 blanks.
  EXPECT_EQ(list.out,
            "Retrieving keys...\n\nSUCCESS\n\n"
            "Key ID          Key Name   \n"
            "k\\x1b]0;t\\x07   n\\x0d\\x08\\x1b[2J\\u009b   \n\n");
  Outcome json = Run({"list", "--output", "json"});
  EXPECT_NE(json.out.find(R"("name": "n\r\u0008\u001b[2J)"), std::string::npos) << json.out;

  server.Reply(404, R"({"resources":[{"errorMsg":"no key \u001b[31mred"}]})");
  Outcome get = Run({"get", "id\x1b[2J\t"});
  EXPECT_EQ(get.status, 1);
  EXPECT_EQ(get.out,
            "Grabbing info for key id: id\\x1b[2J\\x09...\n\nFAILED\n\nno key \\x1b[31mred\n\n");

  server.Reply(201, R"({"resources":[{"id":"new","name":"a\u0007b"}]})");
  // The literal is split because a hex escape takes in as many hex digits as follow: "\x07b" would
  // be the single character 0x7b.
  Outcome create = Run({"create", "a\x07" "b"});
  EXPECT_EQ(create.out,
            "Creating key: 'a\\x07b', in instance: '" + std::string(kInstance) +
                "'...\n\nSUCCESS\n\nKey ID   Key Name   \nnew      a\\x07b   \n\n");

  // A cell still spreads over one row per line, each line escaped.
  server.Reply(200, R"({"id":"L1","payload":"-----BEGIN\r\nAB\u001b[2J\n\nCD\u009b\n",
      "importToken":"t\u0007\nu"})");
  // The payload is cut at line feeds only, so the carriage return stays in its row and shows as
  // \x0d. The empty line in the middle and the one after the final line feed each give an empty
  // row, five rows in all.
  EXPECT_EQ(Run({"locker", "get", "L1"}).out,
            "Transport Key   \n-----BEGIN\\x0d   \nAB\\x1b[2J   \n   \nCD\\u009b   \n   \n"
            "Import Token   \nt\\x07   \nu   \n");

  Outcome invalid = Run({"list", "-i", "bad\x1b[2J"});
  EXPECT_NE(invalid.out.find("Instance ID: 'bad\\x1b[2J' is not a valid uuid."),
            std::string::npos)
      << invalid.out;
}

// Whether material, a locker and the standard flag are given decides which request is built, and
// fields that do not apply to it are left out without a message.
TEST_F(CommandTest, CreateChoosesOperationAndDropsLockerFields) {
  server.Reply(201, R"({"resources":[{"id":"new-id","name":"my-key"}]})");
  Outcome root = Run({"create", "my-key"});
  EXPECT_EQ(root.status, 0);
  EXPECT_EQ(root.out,
            std::string("Creating key: 'my-key', in instance: '") + kInstance +
                "'...\n\nSUCCESS\n\nKey ID   Key Name   \nnew-id   my-key   \n\n");
  // The whole body is compared, so field order matters. A root key is marked by extractable being
  // false, and no payload is sent when the service is to generate the key.
  EXPECT_EQ(server.requests().back().body,
            R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},)"
            R"("resources":[{"name":"my-key","type":"application/vnd.zephra.kms.key+json","extractable":false}]})");

  // A locker ID without material generates a root key: the locker is dropped.
  Run({"create", "my-key", "-c", "locker-1", "-t", "tok"});
  EXPECT_EQ(server.requests().back().body.find("locker"), std::string::npos);

  // Standard key with an import token but no locker: the token is dropped.
  Run({"create", "my-key", "-s", "-k", "QUJD", "-t", "tok"});
  EXPECT_NE(server.requests().back().body.find(R"("extractable":true,"payload":"QUJD"})"),
            std::string::npos);

  // Material, locker and token together form the import request, and this is the case in which the
  // encryption algorithm is added to the body.
  Run({"create", "my-key", "-k", "QUJD", "-c", "locker-1", "-t", "tok", "--output", "json"});
  EXPECT_NE(server.requests().back().body.find(
                R"("payload":"QUJD","encryptionAlgorithm":"RSAES_OAEP_SHA_256","lockerKeyId":"locker-1","importToken":"tok")"),
            std::string::npos);

  // The count is taken before the two refused runs and compared after them, proving that neither
  // reached the service.
  const size_t sent = server.requests().size();
  Outcome conflict = Run({"create", "k", "-s", "-c", "locker-1"});
  EXPECT_EQ(conflict.status, 2);
  EXPECT_EQ(conflict.out, "Transport key invalid with standard key.\n");
  // QUJDRA is ABCD in base64 without its two padding characters. Unpadded text is refused, not
  // completed.
  Outcome badMaterial = Run({"create", "k", "-k", "QUJDRA"});
  EXPECT_EQ(badMaterial.status, 1);
  EXPECT_EQ(badMaterial.out, "Incorrect usage. Imported key material must be base64 encoded.\n");
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(CommandTest, GetAndDeleteTables) {
  // Without an expirationDate the table says "Key does not expire". The date shown is 31
  // characters long, which makes its column 34 wide and leaves 21 blanks after the 13-character
  // heading.
  server.Reply(200, R"({"resources":[{"id":"k1","name":"n","description":"d",
      "creationDate":"2019-03-04T10:20:30.5Z"}]})");
  EXPECT_EQ(Run({"get", "k1"}).out,
            "Grabbing info for key id: k1...\n\nSUCCESS\n\n"
            "Key ID   Key Name   Description   Creation Date" + std::string(21, ' ') +
                "Expiration Date   \n"
                "k1       n          d             2019-03-04 10:20:30.5 +0000 UTC   Key does not expire   \n\n");

  // The answer to a deletion has no body, so the ID printed is the one typed on the command line.
  server.Reply(204, "");
  Outcome del = Run({"delete", "typed-id"});
  EXPECT_EQ(del.out,
            std::string("Deleting key: typed-id, from instance: ") + kInstance +
                "...\n\nSUCCESS\n\nDeleted Key   \ntyped-id   \n\n");
  EXPECT_EQ(server.requests().back().method, "DELETE");
  EXPECT_EQ(server.requests().back().Values("Prefer"), std::vector<std::string>{"return=minimal"});
  EXPECT_EQ(Run({"delete", "typed-id", "-o", "json"}).out, "{\n\t\"Deleted Key\": \"typed-id\"\n}\n");
}

TEST_F(CommandTest, WrapUnwrapRotate) {
  server.Reply(200, R"({"ciphertext":"Q0lQSA==","plaintext":"R0VO"})");
  // Additional data is trimmed at both ends and split only at a comma followed by a blank. That
  // yields AAD_1 and "AAD_2,AAD_3", because the second comma has no blank after it.
  Outcome gen = Run({"wrap", "root", "-a", "  AAD_1, AAD_2,AAD_3 "});
  EXPECT_EQ(gen.out, "Wrapping key...\n\nSUCCESS\n\nCiphertext   \nQ0lQSA==   \n\n");
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/root?action=wrap");
  // No plaintext: the service generates the key, which is not shown.
  EXPECT_EQ(server.requests().back().body, R"({"aad":["AAD_1","AAD_2,AAD_3"]})");

  Run({"wrap", "root", "-p", "QUJD"});
  // Without -a the list is not empty but holds one empty string, which is what splitting an empty
  // text gives.
  EXPECT_EQ(server.requests().back().body, R"({"plaintext":"QUJD","aad":[""]})");

  Outcome json = Run({"unwrap", "root", "Q0lQSA==", "-o", "json"});
  // The value labelled "Rewrapped Plaintext" is the ciphertext field of the service's answer, and
  // it appears next to the plaintext in the JSON form.
  EXPECT_EQ(json.out, "{\n\t\"Plaintext\": \"R0VO\",\n\t\"Rewrapped Plaintext\": \"Q0lQSA==\"\n}\n");
  EXPECT_EQ(server.requests().back().body, R"({"aad":[""],"ciphertext":"Q0lQSA=="})");

  const size_t sent = server.requests().size();
  Outcome notBase64 = Run({"unwrap", "root", "***"});
  EXPECT_EQ(notBase64.status, 1);
  EXPECT_EQ(notBase64.out, "Incorrect usage. Provided ciphertext must be base64 encoded.\n");
  EXPECT_EQ(notBase64.err, "");

  // Builds 127 entries joined with a comma and a blank, so the splitter really sees 127 of them.
  std::string many;
  for (int i = 0; i < 127; ++i) many += (i ? ", " : "") + std::string("x");
  Outcome tooMany = Run({"wrap", "root", "-a", many});
  EXPECT_EQ(tooMany.status, 1);
  // FAILED appears twice because the error text of CheckAAD already begins with its own failure
  // heading and is then printed inside the command's block. The progress line comes first, so this
  // check runs after it but before anything is sent.
  EXPECT_EQ(tooMany.out,
            "Wrapping key...\n\nFAILED\n\nFAILED\n\nSupplied AAD must be fewer than 126 strings "
            "separated by spaces.\n\n\n\n");
  EXPECT_EQ(server.requests().size(), sent);

  server.Reply(400, R"({"resources":[{"errorMsg":"rotate refused"}]})");
  Outcome rotate = Run({"rotate", "root"});
  EXPECT_EQ(rotate.out, "Rotating root key...\n\nFAILED\n\nrotate refused\n\n");
  // Rotating without key material sends an empty object and not an empty payload field.
  EXPECT_EQ(server.requests().back().body, "{}");

  // The rotate command defines no output flag, so this fails in the flag parser and takes the path
  // through the fixture's own Exit(1).
  Outcome noFlag = Run({"rotate", "root", "--output", "json"});
  EXPECT_EQ(noFlag.status, 1);
  EXPECT_EQ(noFlag.err.rfind("Error: unknown flag: --output\n", 0), 0u);
}

// For these arguments a value starting with @ names a file to read and a lone dash means standard
// input. Line feeds in what was read are removed before it is checked and sent.
TEST_F(CommandTest, SecretsFromFilesAndStandardInputAreSentAsText) {
  const std::string dir = ::testing::TempDir() + "/vx-secrets-" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before any command reads it. The two lines are sent joined, as QUJDREVG.
  std::ofstream(dir + "/material") << "QUJD\nREVG\n";
  std::ofstream(dir + "/ciphertext") << "Q0lQSA==\n";

  server.Reply(201, R"({"resources":[{"id":"new-id","name":"k"}]})");
  EXPECT_EQ(Run({"create", "k", "-k", "@" + dir + "/material", "-c", "locker-1", "-t", "-"},
                "dG9rZW4=\n")
                .status,
            0);
  EXPECT_NE(server.requests().back().body.find(
                R"("payload":"QUJDREVG","encryptionAlgorithm":"RSAES_OAEP_SHA_256","lockerKeyId":"locker-1","importToken":"dG9rZW4=")"),
            std::string::npos);

  server.Reply(200, R"({"ciphertext":"Q0lQSA==","plaintext":"R0VO"})");
  Run({"wrap", "root", "-p", "-"}, "QUJD\n");
  EXPECT_EQ(server.requests().back().body, R"({"plaintext":"QUJD","aad":[""]})");
  Run({"unwrap", "root", "@" + dir + "/ciphertext"});
  EXPECT_EQ(server.requests().back().body, R"({"aad":[""],"ciphertext":"Q0lQSA=="})");
  // Input without a closing line feed is accepted as well and gives the same request.
  Run({"unwrap", "root", "-"}, "Q0lQSA==");
  EXPECT_EQ(server.requests().back().body, R"({"aad":[""],"ciphertext":"Q0lQSA=="})");
  server.Reply(204, "");
  Run({"rotate", "root", "-k", "@" + dir + "/material"});
  EXPECT_EQ(server.requests().back().body, R"({"payload":"QUJDREVG"})");

  // What was read passes the same checks; nothing is sent for a refused value.
  const size_t sent = server.requests().size();
  std::ofstream(dir + "/not-base64") << "QUJDRA\n";
  Outcome bad = Run({"create", "k", "-k", "@" + dir + "/not-base64"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Incorrect usage. Imported key material must be base64 encoded.\n");
  // Both flags ask for standard input, which can serve only one of them, so the run is refused
  // instead of sending one value empty.
  Outcome twice = Run({"create", "k", "-k", "-", "-c", "locker-1", "-t", "-"}, "QUJD\n");
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.out.rfind("Incorrect usage. Standard input can be read only once", 0), 0u);
  Outcome missing = Run({"wrap", "root", "-p", "@" + dir + "/missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.rfind("Incorrect usage. The file '" + dir + "/missing' could not be read", 0), 0u);
  EXPECT_EQ(server.requests().size(), sent);
  std::filesystem::remove_all(dir);
}

// The checks return an error, so EXPECT_TRUE means refused and EXPECT_FALSE means accepted.
TEST(AADTest, ChecksCountAndByteLength) {
  EXPECT_FALSE(CheckAAD(std::vector<std::string>(126, "a")));
  EXPECT_TRUE(CheckAAD(std::vector<std::string>(127, "a")));
  EXPECT_FALSE(CheckAAD({std::string(255, 'a')}));
  EXPECT_TRUE(CheckAAD({std::string(256, 'a')}));
  std::string twoByte;
  // 128 two-byte characters make 256 bytes, one over the limit of 255, although there are far
  // fewer than 255 characters. Length is therefore counted in bytes.
  for (int i = 0; i < 128; ++i) twoByte += "\xc3\xa9";
  EXPECT_EQ(CheckAAD({twoByte}).Error(),
            "FAILED\n\nSupplied AAD cannot be longer than 255 characters per string.\n\n");
  EXPECT_FALSE(CheckAAD({}));
  EXPECT_FALSE(CheckAAD({""}));
  // Missing padding is an error, while an empty text counts as valid base64.
  EXPECT_TRUE(CheckBase64("QQ"));
  EXPECT_FALSE(CheckBase64(""));
  EXPECT_EQ(configToEnvVar("target-region"), "VX_TARGET_REGION");
}

TEST(SetConfigTest, EnvironmentGetsTheDefaultTextForm) {
  using Value = plugin::PluginConfig::Value;
  struct Case {
    Value value;
    std::string text;
  };
  // Whole floating-point numbers lose their fraction, very large ones switch to an exponent, lists
  // are written in brackets with blanks between, and maps list their keys in sorted order: b and a
  // go in, a comes out first.
  for (const Case& c : std::vector<Case>{
           {Value("us-south"), "us-south"},
           {Value(100.0), "100"},
           {Value(1.5), "1.5"},
           {Value(1e21), "1e+21"},
           {Value(int64_t{-7}), "-7"},
           {Value(true), "true"},
           {Value(), "<nil>"},
           {Value::parse(R"(["a", 1, [2.5]])"), "[a 1 [2.5]]"},
           {Value::parse(R"({"b": 2, "a": "x"})"), "map[a:x b:2]"},
       }) {
    // Each case gets a new settings store, so only the environment variable carries over, and each
    // call overwrites it.
    testing::FakeConfig config;
    EXPECT_FALSE(SetConfig(config, "some-setting", c.value));
    EXPECT_EQ(platform::Getenv("VX_SOME_SETTING"), c.text) << c.value.dump();
  }
  // This test has no fixture to tidy up after it, so it removes the variable from the process
  // environment itself.
  platform::Unsetenv("VX_SOME_SETTING");

  // Unicode upper case; a byte that is no UTF-8 becomes U+FFFD.
  EXPECT_EQ(configToEnvVar("r\u00e9gion-\u0131"), "VX_R\u00c9GION_I");
  // The sharp s stays as it is: upper-casing maps one character to one character and does not
  // expand it to SS.
  EXPECT_EQ(configToEnvVar("stra\u00dfe"), "VX_STRA\u00dfE");
  EXPECT_EQ(configToEnvVar("a\xff" "b"), "VX_A\ufffd" "B");
}

// The splitter works on the text exactly as given by -a. An empty text gives one empty string, and
// a comma with no blank after it stays part of its entry, so "a ,b, c" has two entries and not
// three.
TEST(AADTest, ListTrimsOuterWhiteSpaceAndSplitsAtCommaBlank) {
  struct Case {
    std::string aad;
    std::vector<std::string> list;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {" \t a, b \n", {"a", "b"}},
      {"a ,b, c", {"a ,b", "c"}},
      // Unicode white space counts too: no-break, em and ideographic spaces,
      // the next-line control.
      {"\u00a0a, b\u2003", {"a", "b"}},
      {"\u3000\u0085a\u205f\u202f", {"a"}},
      // Inside the text, and other characters, stay.
      {"a\u00a0, b\u200b", {"a\u00a0", "b\u200b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aad);
    EXPECT_EQ(aadList(c.aad), c.list);
  }
}

TEST_F(CommandTest, PolicyCommands) {
  server.Reply(200, R"({"resources":[{"type":"application/vnd.zephra.kms.policy+json",
      "createdby":"alice","createdat":"2019-03-04T10:20:30Z","updatedby":"bob",
      "updatedat":"2019-03-05T10:20:30Z","rotation":{"interval_month":3}}]})");
  EXPECT_EQ(Run({"policy", "get", "k1"}).out,
            "Retrieving policy details for key ID: k1...\n\nSUCCESS\n\n"
            "Key ID   Last Update" + std::string(21, ' ') + "Updated By   Creation Date" +
                std::string(19, ' ') + "Created By   Rotation Policy   \n"
                "k1       2019-03-05 10:20:30 +0000 UTC   bob          2019-03-04 10:20:30 +0000 UTC   "
                "alice        3   \n\n");

  Outcome set = Run({"policy", "set", "k1"});
  EXPECT_EQ(set.status, 0);
  // Setting a policy replaces it with PUT on the key's policies path. The prepared answer from the
  // get above is still being served, which is why an interval of 3 is shown below although 1 was
  // sent.
  EXPECT_EQ(server.requests().back().method, "PUT");
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/k1/policies");
  // Without --policy the interval is one month; the service's value is shown.
  EXPECT_NE(server.requests().back().body.find(R"("rotation":{"interval_month":1})"),
            std::string::npos);
  EXPECT_NE(set.out.find("Interval   \nk1       2019-03-05 10:20:30 +0000 UTC   bob          3   \n"),
            std::string::npos);

  // An unknown subcommand of policy ends with status 0 and prints nothing on standard output,
  // unlike a bare policy, which is refused with status 1.
  EXPECT_EQ(Run({"policy", "nothing"}).status, 0);
  EXPECT_EQ(Run({"policy", "nothing"}).out, "");
}

// A key without a rotation policy, and a minimal answer to a replacement:
// success with an empty result, the table's headings and no row or "[]".
TEST_F(CommandTest, PolicyAnswersWithoutAPolicyAreEmptyResults) {
  // With no rows the columns shrink to their headings, each followed by three blanks.
  const std::string getHeadings =
      "Key ID   Last Update   Updated By   Creation Date   Created By   "
      "Rotation Policy   \n\n";
  const std::string setHeadings = "Key ID   Last Update   Updated By   Interval   \n\n";
  struct Case {
    std::vector<std::string> args;
    // This is the HTTP status the service answers with, not the exit status; the run must return 0
    // in every row.
    int status;
    std::string body;
    std::string out;
  } cases[] = {
      {{"policy", "get", "k1"},
       200,
       R"({"metadata":{"collectionTotal":0},"resources":[]})",
       "Retrieving policy details for key ID: k1...\n\nSUCCESS\n\n" + getHeadings},
      {{"policy", "get", "k1", "-o", "json"}, 200, R"({"resources":[]})", "[]\n"},
      {{"policy", "set", "k1", "-p", "2"},
       204,
       "",
       "Setting a rotation interval for key ID: k1...\n\nSUCCESS\n\n" + setHeadings},
      {{"policy", "set", "k1", "-o", "json"}, 204, "", "[]\n"},
      {{"policy", "set", "k1"},
       200,
       R"({"resources":[]})",
       "Setting a rotation interval for key ID: k1...\n\nSUCCESS\n\n" + setHeadings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.body);
    server.Reply(c.status, c.body);
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // Any other failure stays one.
  server.Reply(200, R"({"resources":{}})");
  Outcome bad = Run({"policy", "get", "k1"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("FAILED"), std::string::npos);
}

// Integer flags and the answers' integers hold 64 bits and pass unchanged.
TEST_F(CommandTest, IntegersHold64Bits) {
  // 9223372036854775807 is the largest signed 64-bit value and has no exact double, so a detour
  // through floating point would change the digits. The 2147483648 sent below is one more than 32
  // signed bits can hold.
  server.Reply(200, R"({"resources":[{"rotation":{"interval_month":9223372036854775807}}]})");
  Outcome set = Run({"policy", "set", "k1", "-p", "2147483648"});
  EXPECT_EQ(set.status, 0) << set.out;
  EXPECT_NE(server.requests().back().body.find(R"("interval_month":2147483648})"),
            std::string::npos);
  EXPECT_NE(set.out.find(" 9223372036854775807   \n"), std::string::npos) << set.out;

  // 4294967296 is 2 to the power of 32, so cutting it to 32 bits would show 0. The other value is
  // the smallest signed 64-bit number.
  server.Reply(200, R"({"id":"L1","maxAllowedRetrievals":4294967296,
      "remainingRetrievals":-9223372036854775808})");
  Outcome create =
      Run({"locker", "create", "-e", "9223372036854775807", "-m", "-9223372036854775808"});
  EXPECT_EQ(create.status, 0) << create.out;
  EXPECT_EQ(server.requests().back().body,
            R"({"maxAllowedRetrievals":-9223372036854775808,"expiration":9223372036854775807})");
  // The blanks around the number make the search match a whole cell and not part of a longer
  // number.
  EXPECT_NE(create.out.find(" 4294967296 "), std::string::npos) << create.out;
  EXPECT_NE(create.out.find(" -9223372036854775808   \n"), std::string::npos) << create.out;

  server.Reply(200, R"({"metadata":{"collectionTotal":3000000000},
      "resources":[{"id":"k1","name":"one","state":-3000000000}]})");
  Outcome list = Run({"list"});
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("SUCCESS"), std::string::npos) << list.out;
  Outcome json = Run({"list", "-o", "json"});
  EXPECT_NE(json.out.find(R"("state": -3000000000)"), std::string::npos) << json.out;
}

TEST_F(CommandTest, LockerCommands) {
  server.Reply(200, R"({"id":"L1","creationDate":"2019-03-04T10:20:30Z",
      "expirationDate":"2019-03-04T10:30:30Z","maxAllowedRetrievals":1,"remainingRetrievals":1})");
  // The extra argument is accepted and has no effect. With no flags the request asks for one
  // retrieval and an expiration of 600.
  Outcome create = Run({"locker", "create", "ignored"});
  EXPECT_EQ(create.status, 0);
  EXPECT_EQ(create.out,
            "Locker ID   Created                         Expires                         Max "
            "Retrievals   Remaining Retrievals   \n"
            "L1          2019-03-04 10:20:30 +0000 UTC   2019-03-04 10:30:30 +0000 UTC   1       "
            "         1   \n");
  EXPECT_EQ(server.requests().back().body, R"({"maxAllowedRetrievals":1,"expiration":600})");
  Run({"locker", "create", "--expiration=300", "--max-retrievals=3"});
  EXPECT_EQ(server.requests().back().body, R"({"maxAllowedRetrievals":3,"expiration":300})");

  server.Reply(200, R"({"id":"L1","payload":"UEVN","importToken":"tok"})");
  EXPECT_EQ(Run({"locker", "get", "L1"}).out, "Transport Key   \nUEVN   \nImport Token   \ntok   \n");

  // Metadata arrives as a bare array, unlike the single object of the other locker answers, and
  // each element becomes a row even though one ID was asked for.
  server.Reply(200, R"([{"id":"L1","maxAllowedRetrievals":2,"remainingRetrievals":1},
      {"id":"L2","maxAllowedRetrievals":5,"remainingRetrievals":0}])");
  Outcome metadata = Run({"locker", "metadata", "L1"});
  EXPECT_NE(metadata.out.find("\nL1 "), std::string::npos);
  EXPECT_NE(metadata.out.find("\nL2 "), std::string::npos);

  // The body is not JSON, so it is shown as it came. Each locker subcommand reports a refusal by
  // the service with its own status: 4 for create, 5 for get and 6 for metadata.
  server.Reply(500, "boom");
  EXPECT_EQ(Run({"locker", "create"}).status, 4);
  EXPECT_EQ(Run({"locker", "get", "L1"}).status, 5);
  Outcome failed = Run({"locker", "metadata", "L1"});
  EXPECT_EQ(failed.status, 6);
  EXPECT_EQ(failed.out, "FAILED\n\nboom\n\n");

  // Wrong argument counts and help stop before the instance check.
  const size_t sent = server.requests().size();
  const int refreshed = context.refreshes;
  platform::Unsetenv("VX_INSTANCE_ID");
  Outcome noArg = Run({"locker", "get"});
  EXPECT_EQ(noArg.status, 1);
  EXPECT_EQ(noArg.err.rfind("Error: accepts 1 arg(s), received 0\n", 0), 0u);
  Outcome help = Run({"locker"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("USAGE:\n\nAvailable Commands:"), std::string::npos);
  EXPECT_EQ(context.refreshes, refreshed);
  EXPECT_EQ(server.requests().size(), sent);

  // Instance first, printed without an extra line feed; then the endpoint.
  Outcome noInstance = Run({"locker", "create"});
  EXPECT_EQ(noInstance.status, 1);
  // The expected ending is 27 characters long including its one line feed. The key commands finish
  // the same hint with two.
  EXPECT_EQ(noInstance.out.substr(noInstance.out.size() - 27), "retrieve your instance ID.\n");
  platform::Setenv("VX_INSTANCE_ID", kInstance);
  platform::Unsetenv("VX_PRIVATE_ADDR");
  // Together with the removed address override, an empty region leaves no way to find an endpoint.
  // The instance ID was put back first, as its check comes earlier and would hide this failure.
  context.region = "";
  Outcome noEndpoint = Run({"locker", "create"});
  EXPECT_EQ(noEndpoint.status, 2);
  EXPECT_EQ(noEndpoint.out,
            "FAILED\n\nVornix is not yet available in the region that you are logged in to.\n\n\n");
}

TEST_F(CommandTest, RegionSet) {
  Outcome stored = Run({"region-set", "us-south"});
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(stored.out, "OK\n\n");
  EXPECT_EQ(context.config.values["TARGET_REGION"], "us-south");
  // The region is written to the settings store and also exported to the process environment, so
  // both have to be checked.
  EXPECT_EQ(platform::Getenv("VX_TARGET_REGION"), "us-south");

  // Region names are matched with their case, and a refused name leads to the failure block, not
  // to the menu.
  Outcome invalid = Run({"region-set", "US-SOUTH"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out,
            "FAILED\n\nInvalid region provided as argument. Don't provide an argument to see "
            "possible selections.\n\n");

  // With --unset the region argument is ignored: eu-de is not stored, and both the setting and the
  // exported variable are gone.
  Outcome unset = Run({"region-set", "--unset", "eu-de"});
  EXPECT_EQ(unset.out, "OK\n");
  EXPECT_FALSE(context.config.values.count("TARGET_REGION"));
  EXPECT_EQ(platform::Getenv("VX_TARGET_REGION"), "");

  // The label of entry 7 differs from what it stores: choosing it saves "staging" without the part
  // in parentheses.
  const std::string menu =
      "Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de\n4. eu-gb\n5. us-south\n6. us-east\n"
      "7. staging(us-south)\nEnter a number: \n";
  struct Case {
    std::string input;
    std::string stored;  // empty: refused
  };
  // Only a bare number from 1 to 7 is taken, with or without a line ending. The numbers 0 and 8,
  // an empty line, a leading blank and a region's name are all refused.
  for (const Case& c : std::vector<Case>{{"5\n", "us-south"}, {"7\r\n", "staging"},
                                         {"1", "au-syd"}, {"8\n", ""}, {"0\n", ""},
                                         {"\n", ""}, {" 5\n", ""}, {"us-south\n", ""}}) {
    SCOPED_TRACE(c.input);
    // Without this, the region stored by the previous case could satisfy the check of the next
    // one.
    context.config.values.clear();
    Outcome r = Run({"region-set"}, c.input);
    if (c.stored.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, menu + "Invalid Selection, Vornix is only available in the above regions.\n");
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, menu + "OK\n");
      EXPECT_EQ(context.config.values["TARGET_REGION"], c.stored);
    }
  }

  // A settings file that cannot be written is a failure, not "OK": the
  // failure block carries the store's own error.
  context.config.failWrites = true;
  Outcome failed = Run({"region-set", "eu-de"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "FAILED\n\nopen config.json: permission denied\n\n");
  // Removing the setting writes the store too, so it reports the same write error as storing a
  // region does.
  Outcome unsetFailed = Run({"region-set", "-u"});
  EXPECT_EQ(unsetFailed.status, 1);
  EXPECT_EQ(unsetFailed.out, "FAILED\n\nopen config.json: permission denied\n\n");
  // No instance ID is needed.
  EXPECT_EQ(context.refreshes, 0);
}

}  // namespace
}  // namespace cmd
