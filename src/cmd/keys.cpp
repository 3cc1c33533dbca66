#include "cmd/keys.h"

#include "cmd/context.h"
#include "cmd/root.h"
#include "cmd/secret_input.h"
#include "platform/fmt.h"
#include "platform/printable.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// Chooses one of four service calls from two questions: is there key material, and is a standard
// key wanted. With neither, for example, CreateRootKey is called. The locker ID and import token
// are passed on only for an imported root key.
platform::Result<vx::Key> createKey(vx::API& api, const std::string& keyName,
                                    const std::string& keyMaterial, bool standardKey,
                                    const std::string& lockerID, const std::string& importToken) {
  const platform::http::Context background;
  if (keyMaterial.empty()) {
    return standardKey ? api.CreateStandardKey(background, keyName, std::nullopt)
                       : api.CreateRootKey(background, keyName, std::nullopt);
  }
  // From here on key material is present, so both remaining calls are imports.
  if (standardKey) return api.CreateImportedStandardKey(background, keyName, std::nullopt, keyMaterial);
  return api.CreateImportedRootKey(background, keyName, std::nullopt, keyMaterial, lockerID,
                                   importToken);
}

}  // namespace

std::unique_ptr<Command> VxCreate(plugin::PluginContext& context) {
  struct Flags {
    bool standardKey = false;
    std::string keyMaterial, output, lockerID, importToken;
  };
  auto flags = std::make_shared<Flags>();
  auto command = NewSubcommand({
      .use = "create KEY_NAME [command options]",
      .short_text = "create",
      .long_text = "Create a new key or add an existing key.",
      .example = "vidudizizir vx create my-imported-root-key -k TXlEZWtWYWx1ZTEyMw==",
      .run =
          [&context, flags](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxCreate(context),
                             "Incorrect usage. To create a key, provide KEY_NAME as an argument.\n");
            }
            std::string endpoint = EndpointAndInstanceOrExit(context);
            SecretInput secrets;
            for (std::string* value : {&flags->keyMaterial, &flags->importToken}) {
              if (auto err = secrets.Resolve(*value)) {
                IncorrectUsage(VxCreate(context), err.Error() + "\n");
              }
            }
            if (CheckBase64(flags->keyMaterial)) {
              IncorrectUsage(VxCreate(context),
                             "Incorrect usage. Imported key material must be base64 encoded.\n");
            }
            if (!flags->lockerID.empty() && flags->standardKey) {
              platform::Stdout() << "Transport key invalid with standard key.\n";
              platform::Exit(2);
            }
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (flags->output.empty()) {
              platform::Stdout() << platform::Sprintf(
                  "Creating key: '%s', in instance: '%s'...\n\n", platform::EscapeControls(args[0]),
                  vxInstanceID);
            }
            if (auto err = Create(context, args[0], flags->keyMaterial, flags->standardKey,
                                  flags->lockerID, flags->importToken, flags->output, *api)) {
              ErrExit(1, err);
            }
          },
  });
  auto& f = command->PersistentFlags();
  f.BoolVar(&flags->standardKey, "standard-key", "s", false,
            "Create a standard key. To create a root key, omit this option.");
  f.StringVar(&flags->keyMaterial, "key-material", "k", "",
              "Import a base64 encoded key material. To generate a new key, omit this option.");
  f.StringVar(&flags->output, "output", "", "", "Used to designate the output as JSON");
  f.StringVar(&flags->lockerID, "locker-id", "c", "", "Use the indicated locker transport key.");
  f.StringVar(&flags->importToken, "import-token", "t", "", "Use the indicated locker import token.");
  return command;
}

// The JSON form prints the whole key as ToJSON gives it, while the table is limited to ID and
// name. A failed call prints nothing here and leaves the report to the caller.
platform::error Create(plugin::PluginContext&, const std::string& keyName,
                       const std::string& keyMaterial, bool standardKey,
                       const std::string& lockerID, const std::string& importToken,
                       const std::string& output, vx::API& api) {
  auto [key, err] = createKey(api, keyName, keyMaterial, standardKey, lockerID, importToken);
  if (err) return err;
  if (output == "json") {
    PrintJSON(key.ToJSON());
    return nullptr;
  }
  PrintSuccessHeader();
  PrintTable({"Key ID", "Key Name"}, {{key.ID, key.Name}});
  return nullptr;
}

// Takes no positional arguments, and any that are given are refused instead of ignored.
std::unique_ptr<Command> VxList(plugin::PluginContext& context) {
  struct Flags {
    std::string output;
    bool crn = false;
  };
  auto flags = std::make_shared<Flags>();
  auto command = NewSubcommand({
      .use = "list [command options]",
      .short_text = "list",
      .long_text = "List the keys that are available in your service instance.",
      .example = "vidudizizir vx list",
      .run =
          [&context, flags](Command&, const Args& args) {
            if (!args.empty()) {
              IncorrectUsage(VxList(context),
                             "Incorrect usage. No arguments are required to list keys.\n");
            }
            std::string endpoint = EndpointAndInstanceOrExit(context);
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (flags->output.empty()) platform::Stdout() << "Retrieving keys...\n\n";
            if (auto err = List(context, *api, flags->output, flags->crn)) ErrExit(1, err);
          },
  });
  auto& f = command->PersistentFlags();
  f.StringVar(&flags->output, "output", "o", "", "Used to designate the output as JSON");
  f.BoolVar(&flags->crn, "crn", "c", false, "Used to designate that the output include the CRN");
  return command;
}

platform::error List(plugin::PluginContext&, vx::API& api, const std::string& output, bool crn) {
  // One page: the first 200 keys of the instance.
  constexpr int kPage = 200;
  auto [keys, err] = api.GetKeys(platform::http::Context(), kPage, 0);
  if (err) return err;
  // A full page may hide more keys; standard error says so, and standard
  // output keeps its bytes for scripts.
  if (keys.Keys && keys.Keys->size() >= static_cast<size_t>(kPage)) {
    platform::Stderr() << "Note: only the first " << kPage
                       << " keys are shown; the instance may hold more.\n";
  }
  if (output == "json") {
    platform::json::Record list = nullptr;
    if (keys.Keys) {
      list = platform::json::Record::array();
      for (const auto& key : *keys.Keys) list.push_back(key.ToJSON());
    }
    PrintJSON(list);
    return nullptr;
  }
  PrintSuccessHeader();
  std::vector<std::vector<std::string>> rows;
  for (const auto& key : keys.Keys.value_or(std::vector<vx::Key>{})) {
    if (crn) {
      rows.push_back({key.ID, key.Name, key.CRN});
    } else {
      rows.push_back({key.ID, key.Name});
    }
  }
  if (crn) {
    PrintTable({"Key ID", "Key Name", "CRN"}, rows);
  } else {
    PrintTable({"Key ID", "Key Name"}, rows);
  }
  return nullptr;
}

std::unique_ptr<Command> VxGet(plugin::PluginContext& context) {
  auto output = std::make_shared<std::string>();
  auto command = NewSubcommand({
      .use = "get KEY_ID [command options]",
      .short_text = "get",
      .long_text = "Get a key. The key and its associated data will be displayed.",
      .example = "vidudizizir vx get $KEY_ID",
      .run =
          [&context, output](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxGet(context),
                             "Incorrect usage. To get a key, provide KEY_ID as an argument.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxGet(context), EmptyArgument("KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (output->empty()) {
              platform::Stdout() << platform::Sprintf("Grabbing info for key id: %v...\n\n",
                                                      platform::EscapeControls(args[0]));
            }
            if (auto err = Get(context, args[0], *api, *output)) ErrExit(1, err);
          },
  });
  command->PersistentFlags().StringVar(output.get(), "output", "o", "", "Set the output to JSON.");
  return command;
}

// Prints the full key in JSON form, or five selected columns in the table.
platform::error Get(plugin::PluginContext&, const std::string& keyID, vx::API& api,
                    const std::string& output) {
  auto [key, err] = api.GetKey(platform::http::Context(), keyID);
  if (err) return err;
  if (output == "json") {
    PrintJSON(key.ToJSON());
    return nullptr;
  }
  // TimeText gives empty text for an absent time, so a key without an expiration needs its own
  // wording here. An absent creation date does show as an empty cell.
  std::string expiration = key.Expiration ? TimeText(key.Expiration) : "Key does not expire";
  PrintSuccessHeader();
  // Cells are matched to headings by position, so a new column has to be added in both lists at
  // the same place.
  PrintTable({"Key ID", "Key Name", "Description", "Creation Date", "Expiration Date"},
             {{key.ID, key.Name, key.Description, TimeText(key.CreationDate), expiration}});
  return nullptr;
}

std::unique_ptr<Command> VxDelete(plugin::PluginContext& context) {
  auto output = std::make_shared<std::string>();
  auto command = NewSubcommand({
      .use = "delete KEY_ID [command options]",
      .short_text = "delete",
      .long_text = "Delete a key. The key and its associated data are permanently deleted. This "
                   "action cannot be undone.",
      .example = "vidudizizir vx delete $KEY_ID",
      .run =
          [&context, output](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxDelete(context),
                             "Incorrect usage. To delete a key, provide KEY_ID as an argument.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxDelete(context), EmptyArgument("KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (output->empty()) {
              platform::Stdout() << platform::Sprintf("Deleting key: %v, from instance: %v...\n\n",
                                                      platform::EscapeControls(args[0]),
                                                      vxInstanceID);
            }
            if (auto err = Delete(context, args[0], *api, *output)) ErrExit(1, err);
          },
  });
  command->PersistentFlags().StringVar(output.get(), "output", "o", "", "Set the output to JSON.");
  return command;
}

// Both output forms show the ID passed in, not data from the response, so they look the same
// whatever the service sends back on success.
platform::error Delete(plugin::PluginContext&, const std::string& keyID, vx::API& api,
                       const std::string& output) {
  // The key data in the response is not used, which fits the request for a minimal one.
  auto [deleted, err] = api.DeleteKey(platform::http::Context(), keyID, vx::PreferMinimal);
  if (err) return err;
  if (output == "json") {
    platform::json::Record record;
    // Same text as the table heading below, so the two forms name the value alike.
    record["Deleted Key"] = keyID;
    PrintJSON(record);
    return nullptr;
  }
  PrintSuccessHeader();
  PrintTable({"Deleted Key"}, {{keyID}});
  return nullptr;
}

}  // namespace cmd
