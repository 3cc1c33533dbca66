#include "cmd/context.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "cmd/root.h"
#include "meridex/terminal/color.h"
#include "meridex/terminal/ui.h"
#include "platform/base64.h"
#include "platform/fmt.h"
#include "platform/http/http.h"
#include "platform/os.h"
#include "platform/printable.h"
#include "platform/stdio.h"
#include "platform/strconv.h"
#include "platform/unicode.h"
#include "platform/utf8.h"
#include "platform/uuid.h"
#include "vx/dump.h"

namespace cmd {

// One production host per region under a shared domain, and the test
// deployment on a host of its own.
const std::map<std::string, std::string> Endpoints = {
    {"au-syd", "https://au-syd.vornix.cloud.zephra.com"},
    {"jp-tok", "https://jp-tok.vornix.cloud.zephra.com"},
    {"eu-de", "https://eu-de.vornix.cloud.zephra.com"},
    {"eu-gb", "https://eu-gb.vornix.cloud.zephra.com"},
    {"us-south", "https://us-south.vornix.cloud.zephra.com"},
    {"us-east", "https://us-east.vornix.cloud.zephra.com"},
    {"staging", "https://vornix.test.cloud.zephra.com"},
};

namespace {

std::string instanceHint() {
  return platform::Sprintf(
      "To retrieve your instance ID, run %v to get the name of your Vornix service "
      "instance.\nThen run %v to retrieve your instance ID.",
      terminal::CommandColor("'zephracloud resource service-instances'"),
      terminal::CommandColor("'zephracloud resource service-instance <instance_name> --id'"));
}

std::string failed() { return terminal::FailureColor("FAILED"); }

// The text of a failed token refresh as it may be shown: any token it
// quotes hidden, control characters visible.
std::string refreshFailureText(const platform::error& err, const std::string& refreshToken,
                               const std::string& token) {
  // The whole stored value and its part after the first blank are both listed, because an error
  // may quote either. "Bearer abc" adds "abc" as a second text to hide.
  std::vector<std::string> secrets = {refreshToken, token};
  if (size_t blank = token.find(' '); blank != std::string::npos) {
    secrets.push_back(token.substr(blank + 1));
  }
  // Hiding comes before escaping: a token changed by the escapes would no longer match the text
  // searched for.
  return platform::EscapeControls(vx::redact(err.Error(), secrets));
}

// A table cell as it may be shown: the table spreads a cell over one row per
// line, so its line feeds pass and every other control character of each
// line is made visible.
std::string shownCell(std::string_view cell) {
  std::string shown;
  for (;;) {
    size_t end = cell.find('\n');
    shown += platform::EscapeControls(cell.substr(0, end));
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    cell.remove_prefix(end + 1);
  }
}

}  // namespace

// Settles the instance ID in the global vxInstanceID, where a value from the flag wins over the
// environment. The error text brings its own FAILED heading, so callers print it plain and not
// through PrintFailureBlock.
platform::error CheckValidInstance(plugin::PluginContext& /*context*/) {
  const std::string hint = instanceHint();
  if (vxInstanceID.empty()) vxInstanceID = platform::Getenv("VX_INSTANCE_ID");
  if (vxInstanceID.empty()) {
    return platform::Errorf(
        "\n%s\n\nYou must specify an instance ID by using an environment variable or the '-i, "
        "--instance-id' flag.\n\n%s\n",
        failed(), hint);
  }
  // Accepts more than the plain form, such as braces or a urn prefix. The text is left as typed
  // and goes to the service that way.
  if (!platform::IsValidUUID(vxInstanceID)) {
    return platform::Errorf("\n%s\n\nInstance ID: '%v' is not a valid uuid.\n\n%s\n", failed(),
                            platform::EscapeControls(vxInstanceID), hint);
  }
  return nullptr;
}

// Looks in three places in turn: the private address, the stored region, the host's current
// region. A stored region that is not in Endpoints is an error and does not fall back to the
// host's.
platform::Result<std::string> GetEndpoint(plugin::PluginContext& context) {
  std::string private_addr = platform::Getenv("VX_PRIVATE_ADDR");
  if (!private_addr.empty()) return {private_addr, nullptr};

  auto [region, err] = context.PluginConfig().GetString("TARGET_REGION");
  // A setting that cannot be read counts as not set, so the host's region is used.
  if (err) region.clear();
  if (region.empty()) region = context.CurrentRegion().Name;

  auto it = Endpoints.find(region);
  if (it == Endpoints.end()) {
    return {"", platform::error::New(
                    "Vornix is not yet available in the region that you are logged in to.\n")};
  }
  return {it->second, nullptr};
}

platform::Result<std::unique_ptr<vx::API>> NewVXApi(plugin::PluginContext& context,
                                                    const std::string& endpoint,
                                                    const std::string& instanceID) {
  vx::ClientConfig config;
  config.BaseURL = endpoint;
  config.InstanceID = instanceID;
  config.Verbose = 1;

  platform::http::TransportOptions options;
  options.disable_keep_alives = true;
  options.max_idle_conns_per_host = -1;
  options.insecure_skip_verify = !platform::Getenv("VX_SKIP_VERIFY").empty();
  options.proxy_from_environment = false;
  std::shared_ptr<platform::http::Transport> transport = platform::http::NewTransport(options);
  // The service's connection is made while the token is refreshed, so the
  // two hosts' round trips overlap; the request goes out on it only once
  // the new token is stored.
  if (auto [url, url_err] = platform::ParseURL(endpoint); !url_err) {
    transport->Prepare(url, vx::exchangeTimeout(config));
  }

  std::string usedRefreshToken = context.IAMRefreshToken();
  std::string usedToken = context.IAMToken();
  auto [token, err] = context.RefreshIAMToken();
  if (err) {
    transport->DropPrepared();
    // Standard output keeps the command's own failure text; the cause goes
    // to standard error so the user can act on it.
    platform::Stderr() << "Token refresh failed: "
                       << refreshFailureText(err, usedRefreshToken, usedToken) << "\n";
    return {nullptr, err};
  }
  config.Authorization = token;
  return vx::New(config, std::move(transport));
}

// For commands with exit codes of their own. The error text is printed as given, and Exit does not
// come back.
void ErrExit(int code, const platform::error& err) {
  PrintFailureBlock(err);
  platform::Exit(code);
}

platform::error CheckBase64(const std::string& text) {
  if (text.empty()) return nullptr;
  // The decoded bytes are dropped: the check needs the error half of the result, and the text
  // itself is sent on.
  return platform::base64::StdDecode(text).second;
}

platform::error CheckAAD(const std::vector<std::string>& aad) {
  const char* problem = nullptr;
  // The count is tested first, so a list that breaks both limits reports the count. size() is in
  // bytes, which makes 128 two-byte characters too long.
  if (aad.size() > 126) {
    problem = "Supplied AAD must be fewer than 126 strings separated by spaces.";
  } else if (std::any_of(aad.begin(), aad.end(),
                         [](const std::string& s) { return s.size() > 255; })) {
    problem = "Supplied AAD cannot be longer than 255 characters per string.";
  }
  if (!problem) return nullptr;
  return platform::Errorf("%v\n\n%s\n\n", failed(), problem);
}

// Builds the variable name for a setting: "target-region" becomes "VX_TARGET_REGION".
std::string configToEnvVar(const std::string& name) {
  // Upper case as Unicode has it (a byte that is no UTF-8 becomes U+FFFD).
  std::string var = "VX_";
  std::string_view rest = name;
  while (!rest.empty()) {
    // Works on whole code points, since changing the case of single bytes would damage letters
    // outside ASCII. A bad byte yields U+FFFD and is consumed, so the loop moves on.
    platform::utf8::Decoded d = platform::utf8::DecodeRune(rest);
    char32_t upper = platform::unicode::ToUpper(d.rune);
    if (d.rune == '-') upper = U'_';
    if (d.rune == 0xDF) upper = d.rune;  // the sharp s has no simple upper case
    platform::utf8::AppendRune(&var, upper);
    rest.remove_prefix(static_cast<size_t>(d.size));
  }
  return var;
}

// Writes a stored value as plain text and calls itself for nested values: ["a", 1, [2.5]] becomes
// "[a 1 [2.5]]". Strings are not quoted, so the text cannot be turned back into the value with
// certainty.
std::string defaultText(const plugin::PluginConfig::Value& value) {
  using Kind = plugin::PluginConfig::Value::value_t;
  switch (value.type()) {
    case Kind::string:
      return value.get<std::string>();
    case Kind::boolean:
      return value.get<bool>() ? "true" : "false";
    case Kind::number_integer:
      return std::to_string(value.get<int64_t>());
    // Unsigned numbers are a kind of their own; read as int64_t, those above its maximum would
    // come out wrong.
    case Kind::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Kind::number_float:
      return platform::FormatFloatG(value.get<double>());
    case Kind::array: {
      std::string text = "[";
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) text += " ";
        text += defaultText(value[i]);
      }
      return text + "]";
    }
    case Kind::object: {
      // Keys in byte order, as the map text shows them.
      std::string text = "map[";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) text += " ";
        first = false;
        text += key + ":" + defaultText(member);
      }
      return text + "]";
    }
    default:
      return "<nil>";
  }
}

// Returns true on failure. Callers that want to show the cause pass storeError, which is set to
// the store's result in either case; null is allowed.
bool SetConfig(plugin::PluginConfig& config, const std::string& name,
               const plugin::PluginConfig::Value& value, platform::error* storeError) {
  platform::error err = config.Set(name, value);
  // Runs even if the store refused the value, so the environment of this process has the new value
  // while the settings may not.
  platform::Setenv(configToEnvVar(name), defaultText(value));
  if (storeError) *storeError = err;
  return static_cast<bool>(err);
}

// Mirrors SetConfig: true means the store failed, and the variable is removed regardless.
bool UnsetConfig(plugin::PluginConfig& config, const std::string& name,
                 platform::error* storeError) {
  platform::error err = config.Erase(name);
  platform::Unsetenv(configToEnvVar(name));
  if (storeError) *storeError = err;
  return static_cast<bool>(err);
}

void PrintSuccessHeader() { platform::Stdout() << terminal::SuccessColor("SUCCESS") << "\n\n"; }

void PrintFailureHeader() { platform::Stdout() << failed() << "\n\n"; }

// Prints the error text unchanged, so text from outside must be escaped before it gets here, as
// NewVXApiOrExit does.
void PrintFailureBlock(const platform::error& err) {
  PrintFailureHeader();
  platform::Stdout() << err.Error() << "\n\n";
}

void PrintJSON(const platform::json::Record& value) {
  // The text is complete before anything is printed, so a failure here leaves no half-written JSON
  // on standard output.
  auto [text, err] = platform::json::MarshalIndent(value, "", "\t");
  if (err) {
    PrintFailureBlock(err);
    platform::Exit(1);
  }
  platform::Stdout() << text << "\n";
}

void PrintTable(std::vector<std::string> headers, const std::vector<std::vector<std::string>>& rows,
                bool trailing_empty_line) {
  auto ui = terminal::NewStdUI();
  auto table = ui->Table(std::move(headers));
  // Cells hold what the service or the command line gave: a control
  // character in them must not steer the terminal.
  for (const auto& row : rows) {
    std::vector<std::string> shown;
    shown.reserve(row.size());
    for (const std::string& cell : row) shown.push_back(shownCell(cell));
    table->Add(std::move(shown));
  }
  table->Print();
  if (trailing_empty_line) ui->Say("");
}

// A missing time gives an empty text, so a table cell stays blank.
std::string TimeText(const std::optional<platform::Time>& time) {
  return time ? platform::FormatDefault(*time) : "";
}

std::string EndpointAndInstanceOrExit(plugin::PluginContext& context) {
  auto [endpoint, err] = GetEndpoint(context);
  // The instance is checked once an endpoint is known, so a run that lacks both reports the
  // endpoint alone.
  if (!err) err = CheckValidInstance(context);
  if (err) {
    platform::Stdout() << err.Error() << "\n";
    platform::Exit(1);
  }
  return endpoint;
}

std::unique_ptr<vx::API> NewVXApiOrExit(plugin::PluginContext& context, const std::string& endpoint,
                                        ClientFailure style) {
  // NewVXApi hides the tokens in what it writes to standard error but returns the raw error. The
  // values are therefore read here too, before its refresh, to clean the text for standard output.
  std::string usedRefreshToken = context.IAMRefreshToken();
  std::string usedToken = context.IAMToken();
  auto [api, err] = NewVXApi(context, endpoint, vxInstanceID);
  // The move is needed: a name from a structured binding is not moved on return by itself, and a
  // unique_ptr cannot be copied.
  if (!err) return std::move(api);
  if (style == ClientFailure::kInternalError) {
    PrintFailureHeader();
    platform::Stdout() << "Internal Error, try again.\n\n";
  } else {
    PrintFailureBlock(platform::error::New(refreshFailureText(err, usedRefreshToken, usedToken)));
  }
  platform::Exit(1);
}

// Gives a subcommand the shared usage and help layouts, so commands built elsewhere without it
// would print in a different form.
std::unique_ptr<platform::cli::Command> NewSubcommand(platform::cli::CommandInfo info) {
  auto command = std::make_unique<platform::cli::Command>(std::move(info));
  command->SetUsageFunc(SubcommandUsage);
  command->SetHelpFunc(HelpLayout);
  return command;
}

// Takes a newly built command, since one that has been executed also lists its help flag. The text
// must bring its own line feed; the usage goes to standard error.
void IncorrectUsage(std::unique_ptr<platform::cli::Command> fresh, const std::string& text) {
  platform::Stdout() << text;
  fresh->Usage();
  platform::Exit(1);
}

std::string EmptyArgument(const std::string& name) {
  return "Incorrect usage. " + name + " is empty; provide a non-empty " + name +
         " as an argument.\n";
}

}  // namespace cmd
