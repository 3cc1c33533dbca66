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
#include "platform/stdio.h"
#include "platform/uuid.h"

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

}  // namespace

platform::error CheckValidInstance(plugin::PluginContext& /*context*/) {
  const std::string hint = instanceHint();
  if (vxInstanceID.empty()) vxInstanceID = platform::Getenv("VX_INSTANCE_ID");
  if (vxInstanceID.empty()) {
    return platform::Errorf(
        "\n%s\n\nYou must specify an instance ID by using an environment variable or the '-i, "
        "--instance-id' flag.\n\n%s\n",
        failed(), hint);
  }
  if (!platform::IsValidUUID(vxInstanceID)) {
    return platform::Errorf("\n%s\n\nInstance ID: '%v' is not a valid uuid.\n\n%s\n", failed(),
                            vxInstanceID, hint);
  }
  return nullptr;
}

platform::Result<std::string> GetEndpoint(plugin::PluginContext& context) {
  std::string private_addr = platform::Getenv("VX_PRIVATE_ADDR");
  if (!private_addr.empty()) return {private_addr, nullptr};

  auto [region, err] = context.PluginConfig().GetString("TARGET_REGION");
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
  auto [token, err] = context.RefreshIAMToken();
  if (err) return {nullptr, err};

  vx::ClientConfig config;
  config.BaseURL = endpoint;
  config.Authorization = token;
  config.InstanceID = instanceID;
  config.Verbose = 1;

  platform::http::TransportOptions options;
  options.disable_keep_alives = true;
  options.max_idle_conns_per_host = -1;
  options.insecure_skip_verify = !platform::Getenv("VX_SKIP_VERIFY").empty();
  options.proxy_from_environment = false;
  return vx::New(config, platform::http::NewTransport(options));
}

void ErrExit(int code, const platform::error& err) {
  PrintFailureBlock(err);
  platform::Exit(code);
}

platform::error CheckBase64(const std::string& text) {
  if (text.empty()) return nullptr;
  return platform::base64::StdDecode(text).second;
}

platform::error CheckAAD(const std::vector<std::string>& aad) {
  const char* problem = nullptr;
  if (aad.size() > 126) {
    problem = "Supplied AAD must be fewer than 126 strings separated by spaces.";
  } else if (std::any_of(aad.begin(), aad.end(), [](const std::string& s) { return s.size() > 255; })) {
    problem = "Supplied AAD cannot be longer than 255 characters per string.";
  }
  if (!problem) return nullptr;
  return platform::Errorf("%v\n\n%s\n\n", failed(), problem);
}

std::string configToEnvVar(const std::string& name) {
  std::string var = "VX_";
  for (char c : name) var += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return var;
}

bool SetConfig(plugin::PluginConfig& config, const std::string& name,
               const plugin::PluginConfig::Value& value) {
  platform::error err = config.Set(name, value);
  platform::Setenv(configToEnvVar(name),
                   value.is_string() ? value.get<std::string>() : value.dump());
  return static_cast<bool>(err);
}

bool UnsetConfig(plugin::PluginConfig& config, const std::string& name) {
  platform::error err = config.Erase(name);
  platform::Unsetenv(configToEnvVar(name));
  return static_cast<bool>(err);
}

void PrintSuccessHeader() { platform::Stdout() << terminal::SuccessColor("SUCCESS") << "\n\n"; }

void PrintFailureHeader() { platform::Stdout() << failed() << "\n\n"; }

void PrintFailureBlock(const platform::error& err) {
  PrintFailureHeader();
  platform::Stdout() << err.Error() << "\n\n";
}

void PrintJSON(const platform::json::Record& value) {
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
  for (const auto& row : rows) table->Add(row);
  table->Print();
  if (trailing_empty_line) ui->Say("");
}

std::string TimeText(const std::optional<platform::Time>& time) {
  return time ? platform::FormatDefault(*time) : "";
}

std::string EndpointAndInstanceOrExit(plugin::PluginContext& context) {
  auto [endpoint, err] = GetEndpoint(context);
  if (!err) err = CheckValidInstance(context);
  if (err) {
    platform::Stdout() << err.Error() << "\n";
    platform::Exit(1);
  }
  return endpoint;
}

std::unique_ptr<vx::API> NewVXApiOrExit(plugin::PluginContext& context,
                                        const std::string& endpoint, ClientFailure style) {
  auto [api, err] = NewVXApi(context, endpoint, vxInstanceID);
  if (!err) return std::move(api);
  if (style == ClientFailure::kInternalError) {
    PrintFailureHeader();
    platform::Stdout() << "Internal Error, try again.\n\n";
  } else {
    PrintFailureBlock(err);
  }
  platform::Exit(1);
}

std::unique_ptr<platform::cli::Command> NewSubcommand(platform::cli::CommandInfo info) {
  auto command = std::make_unique<platform::cli::Command>(std::move(info));
  command->SetUsageFunc(SubcommandUsage);
  command->SetHelpFunc(HelpLayout);
  return command;
}

void IncorrectUsage(std::unique_ptr<platform::cli::Command> fresh, const std::string& text) {
  platform::Stdout() << text;
  fresh->Usage();
  platform::Exit(1);
}

}  // namespace cmd
