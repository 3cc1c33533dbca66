/*
 * Stores a target region in the plug-in's settings, erases it, or asks for one through a numbered
 * menu. The command handler turns the flag and the optional argument into one RegionSet call,
 * which tries erasing first, then the given region, then the menu. A failed settings write is
 * returned to the handler, while an unknown region or menu answer ends the run inside RegionSet.
 */
#include "cmd/region_set.h"

#include <istream>
#include <map>

#include "cmd/context.h"
#include "meridex/terminal/color.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// Storing and erasing must use the same entry name, and a changed name would no longer find
// choices saved earlier.
const char kTargetRegion[] = "TARGET_REGION";

// The numbers must agree with the keys of kMenuAnswers. Entry 7 shows more text than is stored,
// which is plain \"staging\".
const char kMenu[] =
    "Select a Region:\n1. au-syd\n2. jp-tok\n3. eu-de\n4. eu-gb\n5. us-south\n6. us-east\n"
    "7. staging(us-south)\n";

// Keys are compared as whole strings, so \"5\" gives us-south but \"05\" or \" 5\" matches
// nothing.
const std::map<std::string, std::string> kMenuAnswers = {
    {"1", "au-syd"}, {"2", "jp-tok"},   {"3", "eu-de"},  {"4", "eu-gb"},
    {"5", "us-south"}, {"6", "us-east"}, {"7", "staging"},
};

// One line of standard input without its line ending; what was read before
// an end of input counts.
std::string readAnswer() {
  std::string line;
  // If the input has already ended, the line stays empty, and the menu lookup then rejects it.
  std::getline(platform::Stdin(), line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::unique_ptr<Command> VxRegionSet(plugin::PluginContext& context) {
  auto unset = std::make_shared<bool>(false);
  auto command = NewSubcommand({
      .use = "region-set ZEPHRA_CLOUD_REGION",
      .short_text = "region-set",
      .long_text = "Target a different Vornix regional endpoint.",
      .example = "vidudizizir vx region-set us-south",
      .run =
          [&context, unset](Command&, const Args& args) {
            if (args.size() > 1) {
              IncorrectUsage(VxRegionSet(context),
                             "Incorrect usage. To target an Zephra Divov region, provide "
                             "ZEPHRA_CLOUD_REGION as an argument.\n");
            }
            // An empty string stands for \"no region\", so an explicitly empty argument opens the
            // menu too.
            if (auto err = RegionSet(context, args.empty() ? "" : args[0], *unset)) {
              ErrExit(1, err);
            }
          },
  });
  command->PersistentFlags().BoolVar(unset.get(), "unset", "u", false,
                                     "Unset the current targeted Vornix region.");
  return command;
}

platform::error RegionSet(plugin::PluginContext& context, const std::string& targetRegion,
                          bool unset) {
  plugin::PluginConfig& config = context.PluginConfig();
  // Erasing wins: a region given together with --unset is ignored.
  if (unset) {
    // The settings file could not be written: saying "OK" would hide that
    // the choice is lost. The store's own text says why.
    platform::error err;
    if (UnsetConfig(config, kTargetRegion, &err)) return err;
    platform::Stdout() << terminal::SuccessColor("OK") << "\n";
    return nullptr;
  }
  if (!targetRegion.empty()) {
    // The name must be a key of Endpoints before it is stored, so a mistyped region leaves the
    // settings as they were.
    if (!Endpoints.count(targetRegion)) {
      ErrExit(1, platform::error::New("Invalid region provided as argument. Don't provide an "
                                      "argument to see possible selections."));
    }
    platform::error err;
    if (SetConfig(config, kTargetRegion, targetRegion, &err)) return err;
    platform::Stdout() << terminal::SuccessColor("OK") << "\n\n";
    return nullptr;
  }

  platform::Stdout() << kMenu << "Enter a number: \n";
  // Without the flush, the prompt could still sit in the buffer while the read below waits.
  platform::Stdout().flush();
  auto answer = kMenuAnswers.find(readAnswer());
  if (answer == kMenuAnswers.end()) {
    platform::Stdout() << "Invalid Selection, Vornix is only available in the above regions.\n";
    platform::Exit(1);
  }
  platform::error err;
  // This value skips the Endpoints lookup above, so a new menu entry also needs a key there.
  if (SetConfig(config, kTargetRegion, answer->second, &err)) return err;
  platform::Stdout() << terminal::SuccessColor("OK") << "\n";
  return nullptr;
}

}  // namespace cmd
