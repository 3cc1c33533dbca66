/*
 * Answers no without looking, since Windows Explorer exists only on Windows.
 */
#include "platform/cli/explorer.h"

namespace platform::cli {

bool StartedByExplorer() { return false; }

}  // namespace platform::cli
