#include "plugin/start.h"

#include "i18n/i18n.h"
#include "meridex/version.h"
#include "platform/stdio.h"
#include "plugin/context.h"

namespace plugin {

namespace {

// Writes the metadata, stamped with the runtime's version, as one compact
// JSON object in a single write with no line feed after it.
void SendMetadata(PluginMetadata metadata) {
  metadata.SDKVersion = {meridex::Version.Major, meridex::Version.Minor, meridex::Version.Build};
  auto [text, err] = platform::json::Marshal(ToRecord(metadata));
  if (err) return;
  platform::Stdout().write(text.data(), static_cast<std::streamsize>(text.size()));
  platform::Stdout().flush();
}

}  // namespace

void Start(Plugin& plugin) {
  const std::vector<std::string>& process_args = platform::ProcessArgs();
  std::vector<std::string> args;
  if (!process_args.empty()) args.assign(process_args.begin() + 1, process_args.end());
  StartWithArgs(plugin, args);
}

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  // Asked before the locale is known, so the metadata is always English.
  PluginMetadata metadata = plugin.GetMetadata();
  if (args.size() == 1 && args[0] == "SendMetadata") {
    SendMetadata(std::move(metadata));
    return;
  }
  std::shared_ptr<PluginContext> context = InitPluginContext(metadata.Name);
  i18n::T = i18n::Tfunc({context->Locale()});
  plugin.Run(context, args);
}

}  // namespace plugin
