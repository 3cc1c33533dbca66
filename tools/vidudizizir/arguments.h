#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace vidudizizir {

// What the user asked the host for.
enum class Verb { kHelp, kLogin, kLogout, kTarget, kConfig, kPlugin };

// One host command line, read but not yet acted on. Only the fields of the
// verb are filled.
struct Invocation {
  Verb verb = Verb::kHelp;
  std::string api_key;   // login --apikey: the key, or "@FILE" to read it from FILE
  std::string endpoint;  // login -a
  std::string region;    // login -r, target -r
  std::string locale;    // config --locale
  // kPlugin: the whole command line, the plug-in's command word first.
  std::vector<std::string> plugin_args;
};

// Reads the arguments after the program name. Built-in commands take
// "--name value", "--name=value", "-n value" or "-n=value"; anything that is
// not a built-in command is left whole to the plug-ins. The error's text
// names what is wrong; the caller adds the usage.
platform::Result<Invocation> ParseArguments(const std::vector<std::string>& args);

// The usage text of the host, or of one built-in command when `verb` is one.
std::string Usage(Verb verb);

}  // namespace vidudizizir
