/*
 * Builds a client for the service from a ClientConfig without sending anything. New passes on to
 * NewWithLogger, which fills in a default transport, logger and time-out, checks the dump level,
 * parses the base URL and then sets up the API object.
 */
#include "vx/api.h"

#include <chrono>
#include <cstdint>

#include "platform/fmt.h"

namespace vx {

platform::Result<platform::http::Header> preferHeader(PreferReturn prefer) {
  platform::http::Header header;
  switch (prefer) {
    case PreferMinimal:
      header["Prefer"] = {"return=minimal"};
      return {header, nullptr};
    case PreferRepresentation:
      header["Prefer"] = {"return=representation"};
      return {header, nullptr};
  }
  // Reached for a number cast to the enumeration, such as 7, which matches neither case.
  return {header, platform::Errorf("invalid PreferReturn value %d", static_cast<int>(prefer))};
}

// Fractions of a second survive: 2.5 becomes 2,500,000,000 ns, and 0 becomes 30 s.
std::chrono::nanoseconds exchangeTimeout(const ClientConfig& config) {
  double seconds = config.Timeout == 0 ? 30 : config.Timeout;
  return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

platform::Result<std::unique_ptr<API>> New(ClientConfig config,
                                           std::shared_ptr<platform::http::Transport> transport) {
  return NewWithLogger(std::move(config), std::move(transport), nullptr);
}

platform::Result<std::unique_ptr<API>> NewWithLogger(
    ClientConfig config, std::shared_ptr<platform::http::Transport> transport,
    std::shared_ptr<vx::Logger> logger) {
  if (!transport) {
    // Each command run makes a handful of requests at most: keeping no idle
    // connection means nothing outlives its exchange.
    transport = platform::http::NewTransport({.disable_keep_alives = true,
                                              .max_idle_conns_per_host = -1,
                                              .insecure_skip_verify = false,
                                              .proxy_from_environment = false});
  }
  if (!logger) logger = std::make_shared<vx::logger>();
  // The level is used below as an index into kDumpLevels, so it must be checked first.
  if (config.Verbose < 0 || config.Verbose >= static_cast<int>(kDumpLevels.size())) {
    return {nullptr, platform::error::New("verbose value is out of range")};
  }
  if (config.Timeout == 0) config.Timeout = 30;

  auto [url, err] = platform::ParseURL(platform::Sprintf("%s/api/v2/", config.BaseURL));
  if (err) return {nullptr, err};

  // The constructor is private and open to this friend, which std::make_unique is not.
  std::unique_ptr<API> api(new API());
  api->URL = std::move(url);
  api->HttpClient.transport = std::move(transport);
  api->HttpClient.timeout = exchangeTimeout(config);
  api->Headers["meridex-instance"] = {config.InstanceID};
  api->Headers["accept"] = {"application/vnd.zephra.collection+json"};
  api->Dump = kDumpLevels[config.Verbose];
  // The config is moved from here, so the time-out, instance ID and dump level have to be read
  // above this line.
  api->Config = std::move(config);
  api->Logger = std::move(logger);
  return {std::move(api), nullptr};
}

}  // namespace vx
