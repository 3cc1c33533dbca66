#include "vidudizizir/host.h"

#include <ostream>
#include <tuple>

#include "meridex/configuration/config_helpers/config_helpers.h"
#include "meridex/configuration/core_config/repository.h"
#include "meridex/env.h"
#include "platform/printable.h"
#include "platform/stdio.h"
#include "vidudizizir/arguments.h"
#include "vidudizizir/metadata.h"
#include "vidudizizir/plugin_finder.h"
#include "vidudizizir/process.h"
#include "vidudizizir/session.h"

namespace vidudizizir {
namespace {

int Fail(const platform::error& err) {
  // The text may quote a server's answer: its control characters are shown.
  platform::Stderr() << "FAILED\n" << platform::EscapeControls(err.Error()) << "\n";
  return 1;
}

// A plug-in found on disk together with what it told about itself.
struct FoundPlugin {
  std::string path;
  plugin::PluginMetadata metadata;
};

// Asks every candidate for its metadata and calls `visit` with each plug-in
// that answers, until `visit` returns true. Candidates that fail to answer
// are not plug-ins and are passed over.
template <class Visit>
void ForEachPlugin(const std::string& host_path, Visit&& visit) {
  for (const std::string& path : PluginCandidates(config_helpers::PluginRepoDir(), host_path)) {
    // This really starts the candidate, so each one costs a process run. That is why a visitor
    // that has what it needs should return true.
    auto [document, err] = RunCapturing(path, {"SendMetadata"});
    if (err) continue;
    auto [metadata, parse_err] = ParseMetadata(document);
    if (parse_err) continue;
    // The FoundPlugin is a temporary that lives for this call alone; a visitor must copy what it
    // wants to keep.
    if (visit(FoundPlugin{path, std::move(metadata)})) return;
  }
}

int Help(const std::string& host_path) {
  std::ostream& out = platform::Stdout();
  out << Usage(Verb::kHelp);
  out << "The plugins directory of this configuration is "
      << platform::EscapeControls(config_helpers::PluginRepoDir()) << ".\n";
  bool heading = false;
  ForEachPlugin(host_path, [&](const FoundPlugin& found) {
    for (const TopLevelWord& word : TopLevelWords(found.metadata)) {
      if (word.hidden) continue;
      if (!heading) out << "\nPlug-in commands:\n";
      heading = true;
      out << "  " << word.name << std::string(word.name.size() < 8 ? 8 - word.name.size() : 1, ' ')
          << word.description << "  (" << found.metadata.Name << ")\n";
    }
    return false;
  });
  return 0;
}

// Takes the arguments by value because the first one may be rewritten. It must not be empty, which
// the parser ensures by giving kPlugin at least the command word.
int RunPlugin(std::vector<std::string> args, const std::string& host_path) {
  bool found_word = false;
  int status = 0;
  platform::error err;
  // Candidate order decides between plug-ins that claim the same word: the first wins, and later
  // candidates are not started.
  ForEachPlugin(host_path, [&](const FoundPlugin& found) {
    auto word = FindWord(found.metadata, args[0]);
    if (!word) return false;
    found_word = true;
    // The plug-in sees its own word even when the user typed an alias.
    args[0] = word->name;
    // The environment tells the plug-in which host runs it and under which word. The first name of
    // each variable is the one set.
    std::tie(status, err) = RunAttached(found.path, args,
                                        {{meridex::EnvCLIName.names()[0], kCLIName},
                                         {meridex::EnvPluginNamespace.names()[0], word->name}});
    return true;
  });
  // Checked before the status, so a failure reported by RunAttached is printed and becomes status
  // 1.
  if (err) return Fail(err);
  if (found_word) return status;
  platform::Stderr() << "'" << args[0] << "' is not a registered command. See '" << kCLIName
                     << " help'.\n";
  return 1;
}

// The built-in commands, on the host configuration at its standard place.
int RunSessionCommand(const Invocation& invocation) {
  // A configuration error ends the command at once with status 1, as the callback has no way to
  // return it to this function.
  auto config = core_config::NewCoreConfig([](platform::error err) {
    platform::Stderr() << "configuration error: " << err.Error() << "\n";
    platform::Exit(1);
  });
  Session session(*config);
  std::ostream& out = platform::Stdout();
  if (invocation.verb == Verb::kLogout) {
    out << "Logging out...\n";
    session.Logout();
    out << "OK\n";
    return 0;
  }
  if (invocation.verb == Verb::kConfig) {
    session.SetLocale(invocation.locale);
    out << "OK\n";
    return 0;
  }
  if (invocation.verb == Verb::kLogin) {
    out << "Authenticating...\n";
    if (platform::error err =
            session.Login(invocation.api_key, invocation.endpoint, invocation.region)) {
      return Fail(err);
    }
    out << "OK\n\n";
  } else if (!invocation.region.empty()) {
    session.Target(invocation.region);
  }
  // Login and target end with the target.
  std::string region = config->CurrentRegion().Name;
  out << "Identity endpoint: " << config->IAMEndpoint() << "\n"
      << "Region: " << (region.empty() ? "(none)" : region) << "\n"
      << "Logged in: " << (config->IsLoggedIn() ? "yes" : "no") << "\n";
  return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::string& host_path) {
  auto [invocation, err] = ParseArguments(args);
  if (err) {
    // The verb is valid even on an error: a bad flag of "login" shows the login usage, an unknown
    // leading flag the general one.
    platform::Stderr() << err.Error() << "\n\n" << Usage(invocation.verb);
    return 1;
  }
  switch (invocation.verb) {
    case Verb::kHelp:
      return Help(host_path);
    case Verb::kPlugin:
      return RunPlugin(invocation.plugin_args, host_path);
    case Verb::kLogin:
    case Verb::kLogout:
    case Verb::kTarget:
    case Verb::kConfig:
      break;
  }
  return RunSessionCommand(invocation);
}

}  // namespace vidudizizir
