#include "cmd/envelope.h"

#include <string_view>

#include "cmd/context.h"
#include "cmd/root.h"
#include "cmd/secret_input.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// One text for wrap and unwrap, because both parse --aad through aadList and the two lists have to
// agree.
const char kAADHelp[] =
    "The additional authentication data (AAD) used to further secure the key. If you specify AAD "
    "on wrap, you must provide the same AAD on unwrap.";

// The white space trimmed from the --aad text: ASCII white space and the
// Unicode spaces (next line, no-break, Ogham, the U+2000 range, line and
// paragraph separators, narrow no-break, medium mathematical, ideographic),
// in UTF-8. Users paste AAD from documents, where such spaces are common.
const std::string_view kSpaces[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

// The length of the white space character that `text` starts with (or ends
// with, when `at_end`), 0 when there is none.
size_t spaceLength(std::string_view text, bool at_end) {
  // No UTF-8 character is a prefix or suffix of a different one, so at most one entry can match
  // and the order of the table does not matter.
  for (std::string_view space : kSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  // Zero is what ends the trimming loops in aadList; it also covers empty text.
  return 0;
}

}  // namespace

// Only the exact pair ", " separates entries: " AAD_1, AAD_2 " gives "AAD_1" and "AAD_2", while
// "a,b" stays one entry and "a,  b" gives "a" and " b". Trimming comes first, so "a, " becomes
// "a," and remains a single entry.
std::vector<std::string> aadList(const std::string& aad) {
  // The view points into the caller's string and only its ends move; nothing is copied until
  // `text` is built from it.
  std::string_view trimmed = aad;
  while (size_t n = spaceLength(trimmed, false)) trimmed.remove_prefix(n);
  while (size_t n = spaceLength(trimmed, true)) trimmed.remove_suffix(n);
  const std::string text(trimmed);

  std::vector<std::string> list;
  size_t start = 0;
  // Each round skips the two separator bytes. For "a, b" the match is at 1, "a" is stored, and the
  // search resumes at 3, where no match is left.
  for (size_t at; (at = text.find(", ", start)) != std::string::npos; start = at + 2) {
    list.push_back(text.substr(start, at - start));
  }
  // The remainder is stored unconditionally, so the list has at least one entry; empty text gives
  // a list holding one empty string.
  list.push_back(text.substr(start));
  return list;
}

std::unique_ptr<Command> VxWrap(plugin::PluginContext& context) {
  struct Flags {
    std::string plaintext, aad, output;
  };
  auto flags = std::make_shared<Flags>();
  auto command = NewSubcommand({
      .use = "wrap ROOT_KEY_ID [command options]",
      .short_text = "wrap",
      .long_text = "Wrap a data encryption key.",
      .example = "vidudizizir vx wrap $ROOT_KEY_ID -p TXlEZWtWYWx1ZTEyMw== -a \"AAD_1, AAD_2\"",
      .run =
          [&context, flags](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxWrap(context),
                             "Incorrect usage. To wrap a key, provide ROOT_KEY_ID as an argument.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxWrap(context), EmptyArgument("ROOT_KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            if (auto err = SecretInput().Resolve(flags->plaintext)) {
              IncorrectUsage(VxWrap(context), err.Error() + "\n");
            }
            if (CheckBase64(flags->plaintext)) {
              IncorrectUsage(VxWrap(context),
                             "Incorrect usage. Provided plaintext must be base64 encoded.\n");
            }
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kInternalError);
            if (flags->output.empty()) platform::Stdout() << "Wrapping key...\n\n";
            if (auto err = Wrap(context, args[0], flags->aad, flags->plaintext, *api, flags->output)) {
              ErrExit(1, err);
            }
          },
  });
  auto& f = command->PersistentFlags();
  f.StringVar(&flags->plaintext, "plaintext", "p", "",
              "The base64 encoded data encryption key (DEK) to be used in wrap operations. To "
              "import an existing DEK, provide a 256-bit key. To generate and wrap a new DEK, omit "
              "this option.");
  f.StringVar(&flags->aad, "aad", "a", "", kAADHelp);
  f.StringVar(&flags->output, "output", "o", "", "Set the output to JSON.");
  return command;
}

// Checks the AAD limits before any request is made, then wraps the given key or, when `plaintext`
// is empty, has the service create one and wrap it. Either way only the ciphertext is printed. The
// client is borrowed from the caller.
platform::error Wrap(plugin::PluginContext&, const std::string& keyID, const std::string& aad,
                     const std::string& plaintext, vx::API& api, const std::string& output) {
  std::vector<std::string> list = aadList(aad);
  if (auto err = CheckAAD(list)) return err;

  std::string ciphertext;
  const platform::http::Context background;
  if (!plaintext.empty()) {
    auto [wrapped, err] = api.Wrap(background, keyID, plaintext, list);
    if (err) return err;
    ciphertext = wrapped;
  } else {
    // The generated key itself is not shown: only its wrapped form.
    auto [dek, wrapped, err] = api.WrapCreateDEK(background, keyID, list);
    if (err) return err;
    ciphertext = wrapped;
  }
  // No header is printed in this form, so that standard output carries the JSON record alone.
  if (output == "json") {
    platform::json::Record record;
    record["Ciphertext"] = ciphertext;
    PrintJSON(record);
    return nullptr;
  }
  PrintSuccessHeader();
  PrintTable({"Ciphertext"}, {{ciphertext}});
  return nullptr;
}

std::unique_ptr<Command> VxUnwrap(plugin::PluginContext& context) {
  struct Flags {
    std::string aad, output;
  };
  auto flags = std::make_shared<Flags>();
  auto command = NewSubcommand({
      .use = "unwrap ROOT_KEY_ID CIPHERTEXT_FROM_WRAP [command options]",
      .short_text = "unwrap",
      .long_text = "Unwrap a data encryption key.",
      .example = "vidudizizir vx unwrap $ROOT_KEY_ID $CIPHERTEXT_FROM_WRAP -a \"AAD_1, AAD_2\"",
      .run =
          [&context, flags](Command&, const Args& args) {
            if (args.size() != 2) {
              IncorrectUsage(VxUnwrap(context),
                             "Incorrect usage. To unwrap a key, provide ROOT_KEY_ID and "
                             "CIPHERTEXT_FROM_WRAP as arguments.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxUnwrap(context), EmptyArgument("ROOT_KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            std::string ciphertext = args[1];
            if (auto err = SecretInput().Resolve(ciphertext)) {
              IncorrectUsage(VxUnwrap(context), err.Error() + "\n");
            }
            if (CheckBase64(ciphertext)) {
              platform::Stdout() << "Incorrect usage. Provided ciphertext must be base64 encoded.\n";
              platform::Exit(1);
            }
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kErrorText);
            if (flags->output.empty()) platform::Stdout() << "Unwrapping key...\n\n";
            if (auto err = Unwrap(context, args[0], flags->aad, ciphertext, *api, flags->output)) {
              ErrExit(1, err);
            }
          },
  });
  auto& f = command->PersistentFlags();
  f.StringVar(&flags->aad, "aad", "a", "", kAADHelp);
  f.StringVar(&flags->output, "output", "o", "", "Used to designate the output as JSON");
  return command;
}

// Parses the AAD with the same function as Wrap, so the same --aad text yields the same list on
// both sides. Both values the service returns are printed as received.
platform::error Unwrap(plugin::PluginContext&, const std::string& keyID, const std::string& aad,
                       const std::string& ciphertext, vx::API& api, const std::string& output) {
  std::vector<std::string> list = aadList(aad);
  if (auto err = CheckAAD(list)) return err;
  auto [plaintext, rewrapped, err] = api.UnwrapV2(platform::http::Context(), keyID, ciphertext, list);
  if (err) return err;
  if (output == "json") {
    platform::json::Record record;
    // The JSON keys are the same texts as the table headings below; scripts may depend on them.
    record["Plaintext"] = plaintext;
    record["Rewrapped Plaintext"] = rewrapped;
    PrintJSON(record);
    return nullptr;
  }
  PrintSuccessHeader();
  PrintTable({"Plaintext", "Rewrapped Plaintext"}, {{plaintext, rewrapped}});
  return nullptr;
}

std::unique_ptr<Command> VxRotate(plugin::PluginContext& context) {
  auto keyMaterial = std::make_shared<std::string>();
  auto command = NewSubcommand({
      .use = "rotate ROOT_KEY_ID [command options]",
      .short_text = "rotate",
      .long_text = "Rotate a root key",
      .example = "vidudizizir vx rotate $KEY_ID -k TXlEZWtWYWx1ZTEyMw==",
      .run =
          [&context, keyMaterial](Command&, const Args& args) {
            if (args.size() != 1) {
              IncorrectUsage(VxRotate(context),
                             "Incorrect usage. To rotate a key, provide ROOT_KEY_ID as an argument.\n");
            }
            if (args[0].empty()) IncorrectUsage(VxRotate(context), EmptyArgument("ROOT_KEY_ID"));
            std::string endpoint = EndpointAndInstanceOrExit(context);
            if (auto err = SecretInput().Resolve(*keyMaterial)) {
              IncorrectUsage(VxRotate(context), err.Error() + "\n");
            }
            if (CheckBase64(*keyMaterial)) {
              IncorrectUsage(VxRotate(context),
                             "Incorrect usage. Imported key material must be base64 encoded.\n");
            }
            auto api = NewVXApiOrExit(context, endpoint, ClientFailure::kErrorText);
            platform::Stdout() << "Rotating root key...\n\n";
            if (auto err = Rotate(context, args[0], *keyMaterial, *api)) ErrExit(1, err);
          },
  });
  command->PersistentFlags().StringVar(
      keyMaterial.get(), "key-material", "k", "",
      "Import a base64 encoded key material. To rotate a root key that was generated in Vornix, "
      "omit this option.");
  return command;
}

// Key material is handed on even when empty. Success has no data to show, so only the header is
// printed.
platform::error Rotate(plugin::PluginContext&, const std::string& keyID,
                       const std::string& keyMaterial, vx::API& api) {
  if (auto err = api.Rotate(platform::http::Context(), keyID, keyMaterial)) return err;
  PrintSuccessHeader();
  return nullptr;
}

}  // namespace cmd
