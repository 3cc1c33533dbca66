/*
 * Builds the locker command tree and runs its three subcommands against the service. VxLocker ties
 * the commands to one shared LockerCommand, whose methods return closures that work later, when a
 * command runs. The parent's persistent pre-run has to go first: it checks the instance ID, finds
 * the endpoint and fills api and ctx, which the create, get and metadata handlers then use
 * unchecked. The exit code tells which step failed: 2 for the endpoint, 3 for the client, 4, 5 and
 * 6 for the create, get and metadata calls.
 */
#include "cmd/locker.h"

#include "cmd/context.h"
#include "cmd/root.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// Exactly one locker ID, and not an empty one: an empty ID would address
// every locker. Checked with the count, before the pre-run step exchanges
// anything.
platform::cli::PositionalArgs lockerIDArgs() {
  return [count = platform::cli::ExactArgs(1)](Command& cmd, const Args& args) -> platform::error {
    // The count has to pass before args[0] is read, since with no arguments there is no such
    // element.
    if (platform::error err = count(cmd, args)) return err;
    if (args[0].empty()) {
      // An empty ID ends the run here, with message, usage and exit code 1, instead of going back
      // as an error.
      platform::Stdout() << EmptyArgument("LOCKER_ID");
      cmd.Usage();
      platform::Exit(1);
    }
    return nullptr;
  };
}

}  // namespace

// The closure keeps this and context by address, so both must outlive the command. VxLocker sees
// to the first by capturing the shared pointer next to the closure.
platform::cli::RunFunc LockerCommand::PreRun(plugin::PluginContext& context) {
  return [this, &context](Command&, const Args&) {
    // Unlike the other commands, the instance is checked before the endpoint.
    if (auto err = CheckValidInstance(context)) {
      platform::Stdout() << err.Error();
      platform::Exit(1);
    }
    auto [endpoint, err] = GetEndpoint(context);
    if (err) ErrExit(2, err);
    auto [client, clientErr] = NewVXApi(context, endpoint, vxInstanceID);
    // The client's own error is replaced by a general text; exit code 3 still tells this step from
    // the endpoint's 2.
    if (clientErr) ErrExit(3, platform::error::New("Internal Error, try again later.\n"));
    // The handlers dereference api without a null check, so none of them may run before this step.
    api = std::move(client);
    ctx = platform::http::Context::Background();
  };
}

// The request is read when the closure runs, not when it is made: VxLocker calls this method
// before the flags are even bound.
platform::cli::RunFunc LockerCommand::CreateLocker(plugin::PluginContext&) {
  return [this](Command&, const Args&) {
    auto [locker, err] =
        api->CreateLocker(ctx, vxInstanceID, request.ExpiresInSeconds, request.MaxAllowedRetrievals);
    if (err) ErrExit(4, err);
    // A new locker is printed as a list of one, so create and metadata share the same table.
    PrintLocker({locker});
  };
}

platform::cli::RunFunc LockerCommand::GetTransportKey(plugin::PluginContext&) {
  return [this](Command&, const Args& args) {
    // args[0] exists and is not empty here, because lockerIDArgs has checked the arguments.
    auto [key, err] = api->GetLockerTransportKey(ctx, vxInstanceID, args[0]);
    if (err) ErrExit(5, err);
    PrintTable({"Transport Key"}, {{key.Payload}}, false);
    PrintTable({"Import Token"}, {{key.ImportToken}}, false);
  };
}

platform::cli::RunFunc LockerCommand::GetMetadata(plugin::PluginContext&) {
  return [this](Command&, const Args& args) {
    auto [lockers, err] = api->GetLockerMetadata(ctx, vxInstanceID, args[0]);
    if (err) ErrExit(6, err);
    PrintLocker(lockers);
  };
}

void LockerCommand::PrintLocker(const std::vector<vx::LockerMetadata>& lockers) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& locker : lockers) {
    // The cells follow the order of the five headings below, so a column added to one must be
    // added to the other.
    rows.push_back({locker.ID, TimeText(locker.CreationDate), TimeText(locker.ExpirationDate),
                    std::to_string(locker.MaxAllowedRetrievals),
                    std::to_string(locker.RemainingRetrievals)});
  }
  PrintTable({"Locker ID", "Created", "Expires", "Max Retrievals", "Remaining Retrievals"}, rows,
             false);
}

std::unique_ptr<Command> VxLocker(plugin::PluginContext& context) {
  // The handlers of the whole locker tree share this one object.
  auto locker = std::make_shared<LockerCommand>();
  // The closures hold locker beside run because run itself has just the raw this pointer; without
  // the shared pointer the object would be gone once the command tree is built.
  auto command = NewSubcommand({
      .use = "locker COMMAND [options]",
      .short_text = "locker",
      .long_text = "Locker commands.",
      .example = "vidudizizir vx locker [create|get|metadata]",
      .persistent_pre_run =
          [locker, run = locker->PreRun(context)](Command& cmd, const Args& args) { run(cmd, args); },
  });

  auto create = std::make_unique<Command>(platform::cli::CommandInfo{
      .use = "create [options]",
      .short_text = "Create a new locker.",
      .long_text =
          "Creates a new public transport key and stores in the locker. There is only 1 key per "
          "locker. Note: By default the key created for this locker expires after 10 mintues and "
          "can only be retrieved once. These values can be overriden with the options listed "
          "below.",
      .example = "vidudizizir vx locker create --max-retrievals=3 --expiration=300",
      .run = [locker, run = locker->CreateLocker(context)](Command& cmd,
                                                           const Args& args) { run(cmd, args); },
  });
  // The flags write straight into the shared request. Left out, they give 600 seconds, the 10
  // minutes of the help text, and one retrieval; --expiration=300 makes it five minutes.
  create->Flags().IntVar(&locker->request.ExpiresInSeconds, "expiration", "e", 600,
                         "Time in seconds from creation that public key should be valid.");
  create->Flags().IntVar(&locker->request.MaxAllowedRetrievals, "max-retrievals", "m", 1,
                         "Number of times that a public transport key can be retrieved before it "
                         "is no longer accessible.");
  // The flags must be bound before this move, which leaves create null.
  command->AddCommand(std::move(create));

  command->AddCommand(std::make_unique<Command>(platform::cli::CommandInfo{
      .use = "get LOCKER_ID",
      .short_text = "Retrieve the public transport key stored in a locker.",
      .long_text = "Retrieves the public transport key with timestamp and signature.  Note: This "
                   "method will fail if `maxAllowedRetrievals` has been reached. Use `locker "
                   "metadata` to check `remainingRetrievals`. The default value is 1.",
      .example = "vidudizizir vx locker get 00112233-4455-6677-8899-aabbccddeeff",
      .run = [locker, run = locker->GetTransportKey(context)](Command& cmd,
                                                              const Args& args) { run(cmd, args); },
      .args = lockerIDArgs(),
  }));

  command->AddCommand(std::make_unique<Command>(platform::cli::CommandInfo{
      .use = "metadata LOCKER_ID",
      .short_text = "Retrieve the metadata of a locker.",
      .example = "vidudizizir vx locker metadata 00112233-4455-6677-8899-aabbccddeeff",
      .run = [locker, run = locker->GetMetadata(context)](Command& cmd,
                                                          const Args& args) { run(cmd, args); },
      .args = lockerIDArgs(),
  }));
  return command;
}

}  // namespace cmd
