#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace file_helpers {

// Whether the status of `path` can be read: true for an existing file or
// directory, false when it is absent or its status cannot be read.
bool FileExists(const std::string& path);

// A failed file-system call: "<op> <path>: <reason>", the reason in the
// system's words starting lower case, control characters of the path
// escaped (platform::EscapeControls).
// `code` is an errno value; `reason`, when given, is the system's own text
// for it (Windows words its errors itself).
class PathError : public platform::ErrorValue {
 public:
  PathError(std::string op, std::string path, int code, std::string reason = "")
      : op_(std::move(op)), path_(std::move(path)), code_(code), reason_(std::move(reason)) {}

  std::string Error() const override;
  // The reason alone, as Error() words it.
  std::string Reason() const;
  // The system's error number (errno).
  int Code() const { return code_; }
  bool IsPermission() const;
  bool IsNotExist() const;

 private:
  std::string op_;
  std::string path_;
  int code_;
  std::string reason_;
};

platform::error NewPathError(std::string op, std::string path, int code);
// Whether `err` is a PathError for a denied permission / an absent file.
bool IsPermission(const platform::error& err);
bool IsNotExist(const platform::error& err);

// Replaces the file at `path` with `data` in one step, so that a crash, a
// signal or a full disk leaves either the old content or the new one:
//
// - The bytes go to a temporary file in the directory of the file that is
//   replaced, named ".<base>.tmp-<6 random characters>" (for "config.json":
//   ".config.json.tmp-Ab3xYz"), created with mode 0600, written, synced and
//   renamed over the file. Temporary files of that pattern for the same
//   base name that are older than 60 seconds are left-overs of an earlier
//   run that was killed: they are removed on the next replace.
// - A symbolic link stays a link: the file it points to (through any chain
//   of links) is replaced, in that file's directory. A dangling link gets
//   its target created.
// - An existing file keeps its mode, owner and group. When the writer may
//   not give a new file that owner and group (another member of a shared
//   group), or the directory takes no new file, or the rename cannot
//   replace the file (a sticky or read-only directory, a file that is a
//   mount point: EACCES, EPERM, EROFS, EBUSY, EXDEV), the file is written in
//   place instead: its bytes are read, overwritten, cut to length and
//   synced; a write that fails part-way puts the former bytes back, and
//   when that fails too they are kept aside (KeepAside) and the error names
//   the copy. A new file gets mode 0600.
// - Interrupting signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are held back
//   until the replace has finished, and SIGXFSZ is ignored during it, so
//   an over-size write fails with "file too large" instead of killing.
//
// Errors read "<op> <path>: <reason>" with `path` as given.
platform::error ReplaceContents(const std::string& path, std::string_view data);

// Keeps `data`, the unreadable content of `path`, beside it as
// "<path>.corrupt-<UTC time as YYYYMMDDTHHMMSSZ>" (then "-1", "-2", ... when
// that name is taken), mode 0600, with the owner and group of `path`,
// signals held back as in ReplaceContents. A copy of that pattern that
// already holds exactly `data` is used instead of making another one.
// Returns the name used.
platform::Result<std::string> KeepAside(const std::string& path, std::string_view data);

}  // namespace file_helpers
