#pragma once

namespace platform::cli {

// Whether the program was started by double-clicking it in the Windows
// Explorer (its parent process is explorer.exe): a console then opens for
// it and closes at once, so the framework explains itself instead of
// running. Never on other systems.
bool StartedByExplorer();

}  // namespace platform::cli
