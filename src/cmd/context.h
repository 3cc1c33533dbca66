#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/command.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/timetext.h"
#include "plugin/plugin_config.h"
#include "plugin/plugin_context.h"
#include "vx/api.h"

namespace cmd {

// Region name to the base URL of the service in that region.
extern const std::map<std::string, std::string> Endpoints;

// Resolves the run's instance ID (flag, else VX_INSTANCE_ID) into
// vxInstanceID and checks that it is a UUID. The error texts carry their own
// coloured "FAILED" and the hint on how to find the ID.
platform::error CheckValidInstance(plugin::PluginContext& context);

// The service base URL: VX_PRIVATE_ADDR, else the stored TARGET_REGION, else
// the host's current region, looked up in Endpoints.
platform::Result<std::string> GetEndpoint(plugin::PluginContext& context);

// Refreshes the identity token and builds the one service client of this
// run, on a transport of its own that keeps no connection open.
platform::Result<std::unique_ptr<vx::API>> NewVXApi(plugin::PluginContext& context,
                                                    const std::string& endpoint,
                                                    const std::string& instanceID);

// Prints the failure block for `err` and ends the process with `code`.
[[noreturn]] void ErrExit(int code, const platform::error& err);

// Empty text or valid standard base64 passes; otherwise the decoder's error.
platform::error CheckBase64(const std::string& text);

// At most 126 entries of at most 255 bytes each.
platform::error CheckAAD(const std::vector<std::string>& aad);

// "VX_" and the setting's name upper-cased (Unicode rules) with "-" as "_".
std::string configToEnvVar(const std::string& name);

// A setting's default text form, as %v prints it: 100 (not 100.0), true,
// [a b], map[k:v] with the keys in order, <nil> for null.
std::string defaultText(const plugin::PluginConfig::Value& value);

// Stores the setting and mirrors its default text form in the process
// environment; true when storing failed, the store's error then in
// `storeError` when one is given.
bool SetConfig(plugin::PluginConfig& config, const std::string& name,
               const plugin::PluginConfig::Value& value, platform::error* storeError = nullptr);
// Erases the setting and its environment mirror; true when erasing failed.
bool UnsetConfig(plugin::PluginConfig& config, const std::string& name,
                 platform::error* storeError = nullptr);

// Output conventions shared by the commands (all to standard output).
void PrintSuccessHeader();
void PrintFailureHeader();
void PrintFailureBlock(const platform::error& err);
// The JSON form: tab-indented, one line feed after it.
void PrintJSON(const platform::json::Record& value);
// The table form: headings, rows in order, then an empty line unless
// `trailing_empty_line` is false.
void PrintTable(std::vector<std::string> headers, const std::vector<std::vector<std::string>>& rows,
                bool trailing_empty_line = true);
// The time text of a table cell; empty for an absent time.
std::string TimeText(const std::optional<platform::Time>& time);

// The common steps of the service commands: the endpoint, then the instance;
// on failure the error's text and a line feed, exit 1.
std::string EndpointAndInstanceOrExit(plugin::PluginContext& context);

// How a command reports a client that cannot be built.
enum class ClientFailure {
  kInternalError,  // failure header and "Internal Error, try again."
  kErrorText,      // failure block with the error's own text
};
// NewVXApi for vxInstanceID, or the failure output of `style` and exit 1.
std::unique_ptr<vx::API> NewVXApiOrExit(plugin::PluginContext& context,
                                        const std::string& endpoint, ClientFailure style);

// A command below the root, printing the subcommand usage and help layouts.
std::unique_ptr<platform::cli::Command> NewSubcommand(platform::cli::CommandInfo info);

// Prints a command's "Incorrect usage." text, then the usage of `fresh` (a
// new, unattached copy of the command) on standard error; exits with 1.
[[noreturn]] void IncorrectUsage(std::unique_ptr<platform::cli::Command> fresh,
                                 const std::string& text);

// The "Incorrect usage." text for an identifier argument given as empty
// text: "Incorrect usage. <name> is empty; provide a non-empty <name> as an
// argument.\n". An empty key or locker ID would address the whole
// collection, so the commands refuse it before anything is exchanged.
std::string EmptyArgument(const std::string& name);

}  // namespace cmd
