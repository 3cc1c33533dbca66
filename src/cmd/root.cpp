/*
 * Assembles the vx root command and lays out the usage and help text for it and the commands
 * below. VxRoot installs the root layouts, binds the shared instance flag and attaches the
 * subcommands. The layout functions only build strings from what a command reports about itself,
 * and they leave out flag sections that would be empty.
 */
#include "cmd/root.h"

#include "cmd/envelope.h"
#include "cmd/keys.h"
#include "cmd/locker.h"
#include "cmd/policy.h"
#include "cmd/region_set.h"
#include "platform/cli/layout.h"
#include "platform/stdio.h"

namespace cmd {

std::string vxInstanceID;

namespace {

using platform::cli::Command;
using platform::cli::Rpad;
using platform::cli::TrimTrailingWhitespaces;

const char kText[] = "Plug-in for the Zephra Vornix service";

// Trailing whitespace is cut because the layouts add their own blank lines after this text.
std::string LongOrShort(const Command& cmd) {
  return TrimTrailingWhitespaces(cmd.long_text().empty() ? cmd.short_text() : cmd.long_text());
}

}  // namespace

std::unique_ptr<Command> VxRoot(plugin::PluginContext& context) {
  auto root = std::make_unique<Command>(platform::cli::CommandInfo{
      .use = "vx command [arguments...] [command options]",
      .short_text = kText,
      .long_text = kText,
      .run =
          [](Command& cmd, const std::vector<std::string>& args) {
            // Leftover words make the handler return silently; only the bare command prints the
            // usage and exits with 0.
            if (!args.empty()) return;
            cmd.Usage();
            platform::Exit(0);
          },
  });
  root->SetUsageFunc(RootUsage);
  root->SetHelpFunc(HelpLayout);
  // A persistent flag is inherited, so subcommands accept it without declaring it.
  root->PersistentFlags().StringVar(&vxInstanceID, "instance-id", "i", "",
                                    "Target a service instance for the Zephra Vornix plug-in. You "
                                    "can use this flag instead of an environment variable.");
  // The constructors must all have the same signature for this list to compile. Their order here
  // does not set the order of the listing, which comes out sorted by name.
  for (auto* constructor : {VxCreate, VxDelete, VxGet, VxWrap, VxUnwrap, VxList, VxRotate, VxLocker,
                            VxRegionSet, VxPolicy}) {
    root->AddCommand(constructor(context));
  }
  return root;
}

std::string RootUsage(Command& cmd) {
  std::string out = "NAME:\n  vidudizizir vx - " + LongOrShort(cmd);
  out += "\n\nUSAGE:";
  if (cmd.Runnable()) {
    out += "\n  vidudizizir " + cmd.use() + "\n\nCOMMANDS:";
    for (Command* sub : cmd.Commands()) {
      if (!sub->IsAvailableCommand()) continue;
      // The long text goes in untrimmed, so a line break at its end shows up as an extra blank
      // line in the listing.
      out += "\n  " + Rpad(sub->Name(), sub->NamePadding()) + " " + sub->long_text();
    }
  }
  if (cmd.HasAvailableLocalFlags()) {
    out += "\n\nUse \"vidudizizir " + cmd.CommandPath() +
           " [command] --help\" for more information about a command.\n\nOPTIONS:\n" +
           TrimTrailingWhitespaces(cmd.LocalFlags().FlagUsages());
  }
  if (cmd.HasAvailableInheritedFlags()) {
    out += "\n\nGLOBAL OPTIONS:\n" + cmd.InheritedFlags().FlagUsages();
  }
  if (cmd.HasAvailableSubCommands()) {
    out +=
        "\n\nENVIRONMENT VARIABLES:\n  VX_INSTANCE_ID=vx_instance_id\t\t\tThe Vornix instance ID "
        "to target for operations.";
  }
  return out + "\n\n";
}

std::string SubcommandUsage(Command& cmd) {
  // The short text takes the place of the command's name here, which is why the plug-in's commands
  // set it to a bare name like \"policy\".
  std::string out = "NAME:\n  vidudizizir vx " + cmd.short_text() + " - " + LongOrShort(cmd);
  out += "\n\nUSAGE:";
  if (cmd.Runnable()) {
    // The example belongs to the runnable part, so a command that only groups others shows neither
    // a use line nor an example.
    out += "\n  vidudizizir vx " + cmd.use() + "\n\nEXAMPLE:\n  " + cmd.example();
  }
  if (cmd.HasAvailableSubCommands()) {
    out += "\n\nAvailable Commands:";
    for (Command* sub : cmd.Commands()) {
      // A command named help is listed even when it does not count as available.
      if (!sub->IsAvailableCommand() && sub->Name() != "help") continue;
      out += "\n  " + Rpad(sub->Name(), sub->NamePadding()) + " " + sub->short_text();
    }
  }
  if (cmd.HasAvailableLocalFlags()) {
    out += "\n\nOPTIONS:\n" + TrimTrailingWhitespaces(cmd.LocalFlags().FlagUsages());
  }
  // A fixed line: the subcommands word the inherited flag their own way.
  out +=
      "\n\nGLOBAL OPTIONS:\n  -i, --instance-id string   Target a Vornix service instance. You "
      "can use this flag instead of an environment variable.";
  if (cmd.HasAvailableSubCommands()) {
    out += "\n\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.";
  }
  return out + "\n\n";
}

std::string HelpLayout(Command& cmd) {
  // UsageString uses the layout that applies to the command, so help and usage give the same text
  // for root and subcommands alike.
  if (cmd.Runnable() || cmd.HasSubCommands()) return cmd.UsageString();
  return "";
}

}  // namespace cmd
