// The flag parser and the walk of the `vx` command tree, over any words.
// Lines are words; the first part goes to a flag set of every kind, the
// whole input to the command tree (served by a context double and an
// answer queue that refuses every connection).
#include <algorithm>
#include <string>
#include <vector>

#include "cmd/fake_context.h"
#include "cmd/root.h"
#include "fuzz/support.h"
#include "i18n/i18n.h"
#include "meridex/terminal/color.h"
#include "platform/cli/flag_set.h"
#include "platform/stdio.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  i18n::Init();
  terminal::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words =
      fuzz::Lines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (words.size() > 32) words.resize(32);

  platform::cli::FlagSet flags;
  std::string text;
  bool on = false;
  int64_t number = 0;
  int64_t wide = 0;
  flags.StringVar(&text, "name", "n", "", "a name");
  flags.BoolVar(&on, "force", "f", false, "no questions");
  flags.IntVar(&number, "limit", "l", 10, "how many");
  flags.IntVar(&wide, "offset", "o", 0, "from where");
  flags.BoolVar(&on, "help", "h", false, "help");
  if (!flags.Parse(words)) {
    // Every positional word is one of the input words.
    for (const std::string& arg : flags.Args()) {
      FUZZ_CHECK(std::find(words.begin(), words.end(), arg) != words.end(), arg);
    }
  }
  (void)flags.FlagUsages();

  cmd::vxInstanceID.clear();
  cmd::testing::FakeContext context;
  platform::CapturedStdio stdio;
  (void)platform::RunUntilExit([&] { cmd::VxRoot(context)->ExecuteWithArgs(words); });
  return 0;
}
