#include "vidudizizir/arguments.h"

namespace vidudizizir {
namespace {

// A built-in command: its word and the flags it takes, each flag with its
// spellings and the Invocation field it fills.
struct FlagSpec {
  // Must not be empty for a required flag: the first spelling is the one named when the flag is
  // missing.
  std::vector<std::string> spellings;
  // A pointer to member, so one parsing loop can fill any string field of the Invocation.
  std::string Invocation::*field;
  bool required;
};

struct CommandSpec {
  Verb verb;
  std::string word;
  std::vector<FlagSpec> flags;
};

// Built on the first call and kept for the life of the program, so references and pointers into it
// stay valid.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {Verb::kLogin,
       "login",
       {{{"--apikey"}, &Invocation::api_key, false},
        {{"-a", "--api-endpoint"}, &Invocation::endpoint, false},
        {{"-r", "--region"}, &Invocation::region, false}}},
      {Verb::kLogout, "logout", {}},
      {Verb::kTarget, "target", {{{"-r", "--region"}, &Invocation::region, false}}},
      {Verb::kConfig, "config", {{{"--locale"}, &Invocation::locale, true}}},
  };
  return commands;
}

platform::error Incorrect(const std::string& text) {
  return platform::error::New("Incorrect usage: " + text);
}

// Fills the flags of `spec` from `args` (the words after the command word).
platform::error ParseFlags(const CommandSpec& spec, const std::vector<std::string>& args,
                           Invocation& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    if (size_t eq = name.find('='); name.size() > 1 && name[0] == '-' && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const FlagSpec* flag = nullptr;
    for (const FlagSpec& f : spec.flags) {
      for (const std::string& spelling : f.spellings) {
        if (spelling == name) flag = &f;
      }
    }
    if (!flag) {
      if (name.empty() || name[0] != '-') {
        return Incorrect("'" + spec.word + "' takes no argument '" + args[i] + "'");
      }
      return Incorrect("unknown flag '" + name + "' for '" + spec.word + "'");
    }
    if (!has_value) {
      if (i + 1 >= args.size()) return Incorrect("flag '" + name + "' needs a value");
      // The next word is taken as the value even if it starts with a dash: "login -a -r" sets the
      // endpoint to "-r".
      value = args[++i];
    }
    // Catches both "--apikey=" and a separate empty argument.
    if (value.empty()) return Incorrect("flag '" + name + "' needs a value");
    // A repeated flag overwrites the earlier value, so "-r a -r b" leaves "b".
    out.*(flag->field) = value;
  }
  for (const FlagSpec& f : spec.flags) {
    // Works because no accepted flag can leave its field empty.
    if (f.required && (out.*(f.field)).empty()) {
      return Incorrect("'" + spec.word + "' needs the flag '" + f.spellings[0] + "'");
    }
  }
  return nullptr;
}

}  // namespace

platform::Result<Invocation> ParseArguments(const std::vector<std::string>& args) {
  Invocation out;
  // The verb is still the default kHelp here, and words after "help" are ignored.
  if (args.empty() || args[0] == "help" || args[0] == "-h" || args[0] == "--help") {
    return {out, nullptr};
  }
  for (const CommandSpec& spec : Commands()) {
    if (spec.word != args[0]) continue;
    // Set before the flags are read, so that a caller who gets an error can still show the usage
    // of this command.
    out.verb = spec.verb;
    platform::error err =
        ParseFlags(spec, std::vector<std::string>(args.begin() + 1, args.end()), out);
    return {out, err};
  }
  // The verb stays kHelp, which makes the general usage the one that goes with this error.
  if (args[0].empty() || args[0][0] == '-') {
    return {out, Incorrect("unknown flag '" + args[0] + "'")};
  }
  out.verb = Verb::kPlugin;
  out.plugin_args = args;
  return {out, nullptr};
}

std::string Usage(Verb verb) {
  switch (verb) {
    case Verb::kLogin:
      return "Usage: vidudizizir login [--apikey KEY|@FILE] [-a IDENTITY_ENDPOINT] [-r REGION]\n"
             "  Logs in with an API key: the one given, read from FILE with @FILE, or else\n"
             "  VIDUDIZIZIR_API_KEY. The identity endpoint defaults to IAM_ENDPOINT, then\n"
             "  to the one of the last login.\n";
    case Verb::kLogout:
      return "Usage: vidudizizir logout\n";
    case Verb::kTarget:
      return "Usage: vidudizizir target [-r REGION]\n"
             "  Targets a region; without -r shows the current target.\n";
    case Verb::kConfig:
      return "Usage: vidudizizir config --locale LOCALE\n";
    case Verb::kHelp:
    case Verb::kPlugin:
      break;
  }
  return "Usage: vidudizizir COMMAND [arguments...]\n"
         "\n"
         "Commands:\n"
         "  login     Log in with an API key\n"
         "  logout    Log out\n"
         "  target    Show or set the targeted region\n"
         "  config    Set the locale\n"
         "  help      Show this help\n"
         "\n"
         "Any other command is run by the installed plug-in that provides it\n"
         "(for example 'vidudizizir vx list').\n"
         "\n"
         "Plug-ins are looked for in the 'plugins' directory of the configuration\n"
         "(an executable there, or NAME/NAME), then beside this program's real path\n"
         "(executables named with lower-case letters and digits only).\n";
}

}  // namespace vidudizizir
