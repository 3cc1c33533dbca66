/*
 * Builds the policy command with its get and set subcommands, and carries out both. A subcommand's
 * closure checks the key ID, settles endpoint and instance, creates the client and hands over to
 * KGetPolicy or KSetPolicy, which call the service and print the result. Those two return an error
 * instead of exiting, and the closure turns it into exit code 1. An answer without a policy record
 * counts as a success with an empty result in both.
 */
#include "cmd/policy.h"

#include "cmd/context.h"
#include "platform/fmt.h"
#include "platform/printable.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// The service answered with no policy record: the key has no rotation
// policy, or a minimal answer left the replaced one out.
bool noPolicy(const platform::error& err) { return err && err.As<vx::NoResourceError>(); }

}  // namespace

std::unique_ptr<Command> VxPolicy(plugin::PluginContext& context) {
  auto command = NewSubcommand({
      .use = "policy KEY_ID [command options]",
      .short_text = "policy",
      .long_text = "Manage policies that are associated with a key.",
      .example = "vidudizizir vx policy get/set $KEY_ID",
      .run =
          [&context](Command&, const Args& args) {
            // A single word that is neither get nor set lands here and does nothing.
            if (args.size() == 1) return;
            // Builds a second, unattached command for its usage text. This does not recurse
            // without end, because building a command just stores this closure and does not run
            // it.
            IncorrectUsage(VxPolicy(context),
                           "Incorrect usage. To get/set a policy for a key, use get/set "
                           "subcommands.\n");
          },
  });
  command->AddCommand(VxGetPolicy(context));
  command->AddCommand(VxSetPolicy(context));
  return command;
}

// The output string is shared: the flag writes to it through a raw pointer, and the closure's copy
// of the shared pointer keeps it alive after this function returns.
std::unique_ptr<Command> VxGetPolicy(plugin::PluginContext& context) {
  auto output = std::make_shared<std::string>();
  auto command = NewSubcommand({
      .use = "get KEY_ID [command options]",
      .short_text = "get policy list",
      .long_text = "Retrieve a list of policies that are associated with a specified key.",
      .example = "vidudizizir vx policy get $KEY_ID",
      .run =
          [&context, output](Command&, const Args& args) {
            // The count comes first because the lines below index args[0]; they rely on
            // IncorrectUsage not returning.
            if (args.size() != 1) {
              IncorrectUsage(VxGetPolicy(context),
                             "Incorrect usage. To get a list of policies, provide KEY_ID as an "
                             "argument.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxGetPolicy(context), EmptyArgument("KEY_ID"));
            // The endpoint has to be settled first, as the client is built from it.
            std::string endpoint = EndpointAndInstanceOrExit(context);
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            // A non-empty -o value drops this line, so that JSON output is not preceded by prose.
            // The ID is escaped because it is printed as typed on the command line.
            if (output->empty()) {
              platform::Stdout() << platform::Sprintf(
                  "Retrieving policy details for key ID: %v...\n\n",
                  platform::EscapeControls(args[0]));
            }
            if (auto err = KGetPolicy(context, args[0], *api, *output)) ErrExit(1, err);
          },
  });
  command->PersistentFlags().StringVar(output.get(), "output", "o", "", "Set the output to JSON.");
  return command;
}

platform::error KGetPolicy(plugin::PluginContext&, const std::string& keyID, vx::API& api,
                           const std::string& output) {
  auto [policy, err] = api.GetPolicy(platform::http::Context(), keyID);
  // A key without a rotation policy: a success with an empty result.
  const bool none = noPolicy(err);
  // A missing policy is let through, so from here on policy may be read only where none is false.
  if (err && !none) return err;
  if (output == "json") {
    // A key without a policy prints as an empty array, [], while an existing policy prints its own
    // JSON.
    PrintJSON(none ? platform::json::Record::array() : policy.ToJSON());
    return nullptr;
  }
  PrintSuccessHeader();
  std::vector<std::vector<std::string>> rows;
  if (!none) {
    // Six cells in the order of the headings below. The first is the key ID as the caller gave it,
    // not one taken from the answer.
    rows.push_back({keyID, TimeText(policy.LastUpdateDate), policy.UpdatedBy,
                    TimeText(policy.CreationDate), policy.CreatedBy,
                    std::to_string(policy.Rotation.Interval)});
  }
  // Without a policy the table gets its headings and no rows.
  PrintTable(
      {"Key ID", "Last Update", "Updated By", "Creation Date", "Created By", "Rotation Policy"},
      rows);
  return nullptr;
}

std::unique_ptr<Command> VxSetPolicy(plugin::PluginContext& context) {
  // Holds the targets of the three flags in one object, which the closure keeps alive after this
  // function returns.
  struct Flags {
    std::string output, setType;
    int64_t interval = 1;
  };
  auto flags = std::make_shared<Flags>();
  auto command = NewSubcommand({
      .use = "set KEY_ID [command options]",
      .short_text = "set policy",
      .long_text = "Replace the policy that is associated with a specified key.",
      .example = "vidudizizir vx policy set $KEY_ID",
      .run =
          [&context, flags](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxSetPolicy(context),
                             "Incorrect usage. To set a policy, provide KEY_ID as an argument.\n");
            }
            // An empty ID passes the count of one, so it needs a check of its own.
            if (args[0].empty()) IncorrectUsage(VxSetPolicy(context), EmptyArgument("KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (flags->output.empty()) {
              platform::Stdout() << platform::Sprintf(
                  "Setting a rotation interval for key ID: %v...\n\n",
                  platform::EscapeControls(args[0]));
            }
            // The interval goes on as the flag left it: 1 month without -p, and 6 with -p 6.
            if (auto err = KSetPolicy(context, args[0], flags->interval, *api, flags->output)) {
              ErrExit(1, err);
            }
          },
  });
  auto& f = command->PersistentFlags();
  f.StringVar(&flags->output, "output", "o", "", "Set the output to JSON.");
  f.IntVar(&flags->interval, "policy", "p", 1,
           "Specify the rotation time interval (in months) for a key.");
  // Only rotation policies exist, so the type is accepted and not read.
  f.StringVar(&flags->setType, "set-type", "", "",
              "Specify the type of policy that you want to set. To set a rotation policy, use "
              "--set-type rotation");
  return command;
}

// Asks for a minimal answer with PreferMinimal, so a successful change may come back without a
// policy and then prints an empty result.
platform::error KSetPolicy(plugin::PluginContext&, const std::string& keyID, int64_t interval,
                           vx::API& api, const std::string& output) {
  auto [policy, err] = api.SetPolicy(platform::http::Context(), keyID, vx::PreferMinimal, interval);
  // A minimal answer (204) replaced the policy without returning it.
  const bool none = noPolicy(err);
  // Other errors leave here, before the success header is printed.
  if (err && !none) return err;
  if (output == "json") {
    PrintJSON(none ? platform::json::Record::array() : policy.ToJSON());
    return nullptr;
  }
  PrintSuccessHeader();
  std::vector<std::vector<std::string>> rows;
  if (!none) {
    // Four cells, against the six of get: the creation date and its author are not shown.
    rows.push_back({keyID, TimeText(policy.LastUpdateDate), policy.UpdatedBy,
                    std::to_string(policy.Rotation.Interval)});
  }
  PrintTable({"Key ID", "Last Update", "Updated By", "Interval"}, rows);
  return nullptr;
}

}  // namespace cmd
