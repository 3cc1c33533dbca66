/*
 * Finds the parent process in one snapshot of the process list, walked twice: first for this
 * process's own entry, which gives the parent's id, then for the parent's entry, whose file name
 * is compared without regard to case. A failed snapshot counts as no.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "platform/cli/explorer.h"

namespace platform::cli {

bool StartedByExplorer() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  bool explorer = false;
  entry.dwSize = sizeof entry;
  // With parent still 0 the first walk found nothing, and this one is skipped.
  for (BOOL more = Process32FirstW(snapshot, &entry); parent && more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      explorer = lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return explorer;
}

}  // namespace platform::cli
