/*
 * Runs the file helpers against a real file system: replacing through links, keeping owner, group
 * and mode, writing in place where a rename cannot serve, cleaning up temporaries, surviving
 * signals and size limits, keeping copies aside and waiting for a lock. Each fixture test works in
 * its own temporary directory. Where a test needs lesser rights, a size limit or a killing signal,
 * the work happens in a forked child, which reports through its exit status while the parent
 * inspects the files. Some tests need root or mount rights and skip without them.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/file_helpers/file_helpers.h"
#include "common/file_helpers/file_lock.h"
#include "common/file_helpers/lock_holder_posix_test.h"

namespace file_helpers {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so this alone does not tell a missing
// file from an empty one.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the caller goes on.
void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Starts from zeroed fields, so a failed stat shows up as mode 0 and owner 0 instead of leftover
// memory.
struct stat statOf(const fs::path& path) {
  struct stat status = {};
  ::stat(path.c_str(), &status);
  return status;
}

// Runs `body` in a child process, as an unprivileged user when we are root
// (so that modes deny access), member of `groups` besides its own, and
// returns its exit status.
template <class F>
int inUnprivilegedChild(F&& body, std::vector<gid_t> groups = {}) {
  // The child works on a copy of the process, so a failed expectation in it would not reach the
  // parent's test result; body therefore returns a number.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The groups must change before the user, since after setuid the process no longer has the
    // right to change them. Status 99 marks a failed switch.
    if (::geteuid() == 0 && (::setgroups(groups.size(), groups.data()) != 0 ||
                             ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(99);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus its number, for example 137 for signal 9, so it
  // cannot pass for the expected 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Owns the temporary directory of a test and can clean it up even after the test has locked parts
// of it.
class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters inside this string, which is why the directory name is
    // taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "file_helpers_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Reachable by the unprivileged user of the child processes.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    // Tests leave directories at mode 0555, from which an ordinary user cannot remove entries, so
    // the owner's rights are restored first. Errors are ignored, as cleaning up must not fail a
    // test.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  // The names in `dir`, sorted, to show what a replace left behind.
  static std::vector<std::string> entries(const fs::path& dir) {
    // Names starting with a dot are listed too, so a forgotten temporary file shows. The iterator
    // promises no order, hence the sort.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FileHelpersTest, FileExistsTellsReadableStatusFromAnyFailure) {
  writeFile(dir_ / "file", "x");
  EXPECT_TRUE(FileExists((dir_ / "file").string()));
  EXPECT_TRUE(FileExists(dir_.string()));
  EXPECT_FALSE(FileExists((dir_ / "absent").string()));
  // Status cannot be read for a reason other than absence: a regular file
  // standing where a directory should be.
  EXPECT_FALSE(FileExists((dir_ / "file" / "below").string()));
  EXPECT_FALSE(FileExists(""));
}

// The link itself must survive with its text unchanged while the file at the end of the chain gets
// the new bytes. An existing target keeps its mode; one created through a dangling link gets 0600.
TEST_F(FileHelpersTest, LinksStayLinksAndTheirTargetsAreReplaced) {
  fs::create_directories(dir_ / "dotfiles" / "deep");
  fs::create_directories(dir_ / "home");
  writeFile(dir_ / "dotfiles" / "deep" / "real.json", "old");
  ::chmod((dir_ / "dotfiles" / "deep" / "real.json").c_str(), 0640);
  struct Case {
    const char* name;
    fs::path link;                                     // the path written to
    std::vector<std::pair<fs::path, fs::path>> links;  // link -> what it holds
    fs::path target;                                   // the file that must hold the new bytes
    mode_t mode;                                       // the target's mode afterwards
  };
  // Relative links resolve from the directory that holds them. In the chain, home/b.json leads to
  // dotfiles/hop.json, and that one's "deep/real.json" leads to dotfiles/deep/real.json.
  const Case cases[] = {
      {"absolute link",
       dir_ / "home" / "a.json",
       {{dir_ / "home" / "a.json", dir_ / "dotfiles" / "deep" / "real.json"}},
       dir_ / "dotfiles" / "deep" / "real.json",
       0640},
      {"relative chain",
       dir_ / "home" / "b.json",
       {{dir_ / "home" / "b.json", "../dotfiles/hop.json"},
        {dir_ / "dotfiles" / "hop.json", "deep/real.json"}},
       dir_ / "dotfiles" / "deep" / "real.json",
       0640},
      {"dangling link",
       dir_ / "home" / "c.json",
       {{dir_ / "home" / "c.json", "../dotfiles/deep/new.json"}},
       dir_ / "dotfiles" / "deep" / "new.json",
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, to] : c.links) fs::create_symlink(to, link);
    // Differs per case, because the first two write to the same file and the second could
    // otherwise pass on the first one's bytes.
    const std::string content = std::string("new via ") + c.name;

    ASSERT_FALSE(ReplaceContents(c.link.string(), content));

    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), to);
    }
    EXPECT_EQ(readFile(c.target), content);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(statOf(c.target).st_mode & 07777, c.mode);
  }
  // No temporary file anywhere.
  EXPECT_EQ(entries(dir_ / "dotfiles" / "deep"),
            (std::vector<std::string>{"new.json", "real.json"}));
  EXPECT_EQ(entries(dir_ / "home"), (std::vector<std::string>{"a.json", "b.json", "c.json"}));

  // Two links that point at each other never reach a file; the error must name the path as given,
  // not a later link.
  fs::create_symlink("loop2", dir_ / "home" / "loop1");
  fs::create_symlink("loop1", dir_ / "home" / "loop2");
  const std::string loop = (dir_ / "home" / "loop1").string();
  EXPECT_EQ(ReplaceContents(loop, "x").Error(),
            "open " + loop + ": too many levels of symbolic links");
}

// A replacement file made by root would belong to root, so owner, group and mode have to be
// carried over from the old file.
TEST_F(FileHelpersTest, RootKeepsTheOwnerOfAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  const fs::path file = dir_ / "config.json";
  writeFile(file, "old");
  // Hands the file to user 65534, the one inUnprivilegedChild switches to, so that the child below
  // can act as its owner.
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ::chmod(file.c_str(), 0640);

  ASSERT_FALSE(ReplaceContents(file.string(), "new"));

  struct stat status = statOf(file);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(file), "new");
  // The owner can still read it.
  EXPECT_EQ(inUnprivilegedChild([&] { return readFile(file) == "new" ? 0 : 1; }), 0);
}

TEST_F(FileHelpersTest, ALockedDirectoryStillTakesAWritableFileInPlace) {
  // A directory only its owner (root, or us) may change, and in it a file
  // the writer may write, one it may not, and none.
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  // The old content has 25 characters and the new one 3, so an in-place write that did not cut the
  // file would leave a visible tail.
  writeFile(locked / "config.json", "a much longer old content");
  writeFile(locked / "readonly.json", "keep");
  // Root gives the child's user the first file and keeps the second, which 0644 lets others read
  // but not write. An ordinary user owns both, so mode 0400 has to deny the write instead.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((locked / "config.json").c_str(), 65534, 65534), 0);
    ::chmod((locked / "readonly.json").c_str(), 0644);
  } else {
    ::chmod((locked / "readonly.json").c_str(), 0400);
  }
  ::chmod((locked / "config.json").c_str(), 0600);
  ::chmod(locked.c_str(), 0555);
  const std::string file = (locked / "config.json").string();
  const std::string readonly = (locked / "readonly.json").string();
  const std::string absent = (locked / "absent.json").string();

  // The child's status names the step that failed: 1 for the writable file, 2 for the read-only
  // one, 3 for the absent one.
  EXPECT_EQ(
      inUnprivilegedChild([&] {
        if (platform::error err = ReplaceContents(file, "new")) {
          fprintf(stderr, "%s\n", err.Error().c_str());
          return 1;
        }
        if (ReplaceContents(readonly, "x").Error() != "open " + readonly + ": permission denied") {
          return 2;
        }
        if (ReplaceContents(absent, "x").Error() != "open " + absent + ": permission denied") {
          return 3;
        }
        return 0;
      }),
      0);

  EXPECT_EQ(readFile(locked / "config.json"), "new");
  EXPECT_EQ(readFile(locked / "readonly.json"), "keep");
  // Neither an absent.json nor a temporary file may have appeared.
  EXPECT_EQ(entries(locked), (std::vector<std::string>{"config.json", "readonly.json"}));
}

// Compares inode numbers to see which way a replace went: a rename puts a new inode under the
// name, an in-place write keeps the old one.
TEST_F(FileHelpersTest, WhoMayReadTheFileStaysTheSame) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up owners and groups";
  // A directory shared by a group (owner 1, group 100, 0770), written by
  // user 65534, a member of group 100. A new file may take the old one's
  // place only where the writer can give it the same owner and group;
  // otherwise the file is written where it is.
  constexpr gid_t kShared = 100;
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 1, kShared), 0);
  ::chmod(shared.c_str(), 0770);
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool inPlace;
  };
  // The writer is user 65534 with groups 65534 and 100. It cannot give a new file to user 1 or to
  // group 4, so the first and third cases stay in place; in the other two it can match owner and
  // group, and a new file takes over.
  const Case cases[] = {
      {"another member's file", 1, kShared, 0660, true},
      {"own file in the shared group", 65534, kShared, 0640, false},
      {"own file in a group the writer is not in", 65534, 4, 0644, true},
      {"own private file", 65534, 65534, 0600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = shared / "config.json";
    writeFile(file, "a much longer old content");
    ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // Taken before the child runs, for the comparison with the inode found afterwards.
    const ino_t before = statOf(file).st_ino;

    EXPECT_EQ(inUnprivilegedChild(
                  [&] {
                    platform::error err = ReplaceContents(file.string(), "new");
                    if (err) fprintf(stderr, "%s\n", err.Error().c_str());
                    return err ? 1 : 0;
                  },
                  {kShared}),
              0);

    struct stat after = statOf(file);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(after.st_uid, c.uid);
    EXPECT_EQ(after.st_gid, c.gid);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino == before, c.inPlace);
    EXPECT_EQ(entries(shared), std::vector<std::string>{"config.json"});
    // Removed so that the next case starts from a new file instead of one with this case's owner
    // and mode.
    fs::remove(file);
  }
}

TEST_F(FileHelpersTest, AFileMountedOverTheNameIsWrittenInPlace) {
  // A container that mounts a single file: the rename over it fails (busy).
  const fs::path outside = dir_ / "outside.json";
  const fs::path file = dir_ / "config.json";
  writeFile(outside, "a much longer old content");
  writeFile(file, "");
  // Binds the outside file over the name, which takes mount rights; without them the test skips.
  if (::mount(outside.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
  }

  platform::error err = ReplaceContents(file.string(), "new");
  // Read while the mount is up, because afterwards the name shows the empty file underneath. The
  // checks wait until after the unmount, so a failure cannot leave the mount behind for TearDown.
  std::string seen = readFile(file);
  ::umount(file.c_str());

  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(seen, "new");
  // The bytes must have gone into the mounted file itself, not into a new one beside it.
  EXPECT_EQ(readFile(outside), "new");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"config.json", "outside.json"}));
}

TEST_F(FileHelpersTest, AnInPlaceWriteThatFailsPutsTheFormerBytesBack) {
  // A directory that takes no new file, and a size limit that stops the
  // write part-way.
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  writeFile(locked / "config.json", "old content");
  // As root, the file has to belong to the child's user, or the child could not open it for
  // writing.
  if (::geteuid() == 0) ASSERT_EQ(::chown((locked / "config.json").c_str(), 65534, 65534), 0);
  ::chmod((locked / "config.json").c_str(), 0600);
  ::chmod(locked.c_str(), 0555);
  const std::string file = (locked / "config.json").string();

  // The limit is set in the child so that it does not stay on the test process.
  EXPECT_EQ(inUnprivilegedChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit;
              // 64 bytes stop the 4096-byte write part-way but leave room to put the 11 bytes of
              // "old content" back.
              limit.rlim_cur = limit.rlim_max = 64;
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
              platform::error err = ReplaceContents(file, std::string(4096, 'x'));
              if (err.Error() != "write " + file + ": file too large") {
                fprintf(stderr, "%s\n", err.Error().c_str());
                return 1;
              }
              return 0;
            }),
            0);

  // The limit let some new bytes through before the write failed, so finding the old text shows
  // that it was restored.
  EXPECT_EQ(readFile(locked / "config.json"), "old content");
  EXPECT_EQ(entries(locked), std::vector<std::string>{"config.json"});
}

TEST_F(FileHelpersTest, StaleTemporariesOfTheSameFileAreRemoved) {
  // Two minutes back, past the 60 seconds after which a temporary file counts as left over.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  struct Leftover {
    const char* name;
    bool old;
    bool removed;
  };
  // Just the first entry meets all the conditions: leading dot, same base name, six characters at
  // the end, and old enough. The others miss one each; "toolong", for instance, has seven
  // characters.
  const Leftover leftovers[] = {
      {".config.json.tmp-Ab3xYz", true, true},
      {".config.json.tmp-Fresh1", false, false},  // may belong to a running writer
      {".other.json.tmp-Ab3xYz", true, false},    // another file's
      {".config.json.tmp-toolong", true, false},  // not our pattern
      {"config.json.tmp-Ab3xYz", true, false},    // not hidden: not ours
  };
  for (const Leftover& l : leftovers) {
    writeFile(dir_ / l.name, "tokens");
    if (l.old) fs::last_write_time(dir_ / l.name, old);
  }

  // config.json does not exist yet, so the clean-up must also happen when a file is first created.
  ASSERT_FALSE(ReplaceContents((dir_ / "config.json").string(), "new"));

  for (const Leftover& l : leftovers) {
    EXPECT_EQ(fs::exists(dir_ / l.name), !l.removed) << l.name;
  }
  EXPECT_EQ(readFile(dir_ / "config.json"), "new");
}

// Unlike the in-place test, the directory takes new files here, so the failing write hits the
// temporary file and the old one is never touched.
TEST_F(FileHelpersTest, AnOverSizeWriteFailsInsteadOfKilling) {
  writeFile(dir_ / "config.json", "old content");
  const std::string file = (dir_ / "config.json").string();
  // Forks directly instead of using inUnprivilegedChild, because the child needs no other user and
  // the parent wants to tell a kill from an exit.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);  // the default disposition kills
    struct rlimit limit;
    // Far below the 4096 bytes written next, so the write is bound to cross the limit.
    limit.rlim_cur = limit.rlim_max = 64;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    platform::error err = ReplaceContents(file, std::string(4096, 'x'));
    if (err.Error() != "write " + file + ": file too large") ::_exit(1);
    // Reads the disposition back, since ReplaceContents ignores the signal for a while and must
    // restore what it found.
    struct sigaction now;
    ::sigaction(SIGXFSZ, nullptr, &now);
    ::_exit(now.sa_handler == SIG_DFL ? 0 : 2);  // the disposition is back
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by SIGXFSZ would not have exited, and the message then gives the signal number.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(dir_ / "config.json"), "old content");
  // The partly written temporary file must be gone as well.
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"config.json"});
}

TEST_F(FileHelpersTest, TerminationDuringReplacesLeavesAWholeFileAndNoTemporary) {
  // A writer replacing the file over and over is terminated at a random
  // moment; the signal waits for the replace in progress to end.
  const std::string file = (dir_ / "config.json").string();
  // At 1 MiB a replace takes long enough for the signal to have a fair chance of landing inside
  // one.
  const size_t size = 1 << 20;
  for (int round = 0; round < 6; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // Alternates whole files of a and of b, so a mixture of two writes would be visible. The
      // loop has no end of its own: the child leaves by the signal, or with status 1 when a
      // replace fails.
      for (char c = 'a';; c = c == 'a' ? 'b' : 'a') {
        if (ReplaceContents(file, std::string(size, c))) ::_exit(1);
      }
    }
    // Waits 30, 47, 64, 81, 98 and 115 ms over the six rounds, to hit different moments. At least
    // one replace must finish in that time, as the checks expect the file to exist.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * round));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The signal is held back, not swallowed, so the child must still die of SIGTERM.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(entries(dir_), std::vector<std::string>{"config.json"}) << "round " << round;
    const std::string content = readFile(dir_ / "config.json");
    ASSERT_EQ(content.size(), size);
    // The file holds a single letter throughout, either the last content or the one before it.
    EXPECT_TRUE(content == std::string(size, 'a') || content == std::string(size, 'b'));
  }
}

// Covers the three outcomes of KeepAside: a new name, another name for different bytes, and the
// existing copy for the same bytes.
TEST_F(FileHelpersTest, KeepAsideMakesAPrivateCopyWithAFreeName) {
  const fs::path file = dir_ / "config.json";
  writeFile(file, "{broken");
  ::chmod(file.c_str(), 0644);

  auto [first, err1] = KeepAside(file.string(), "{broken");
  auto [second, err2] = KeepAside(file.string(), "{broken too");
  ASSERT_FALSE(err1);
  ASSERT_FALSE(err2);

  // The stamp is eight digits, T, six digits and Z, in the form 20240131T235959Z.
  EXPECT_TRUE(std::regex_match(first, std::regex(file.string() + R"(\.corrupt-\d{8}T\d{6}Z)")))
      << first;
  // Within the same second the next name takes a suffix (or a new second).
  EXPECT_NE(first, second);
  // The second name begins with the first one when both calls fell in the same second; otherwise
  // its stamp differs and there is no suffix to check.
  if (second.substr(0, first.size()) == first) {
    EXPECT_EQ(second, first + "-1");
  }
  EXPECT_EQ(readFile(first), "{broken");
  EXPECT_EQ(readFile(second), "{broken too");
  // The copy is private although the source was set to 0644.
  EXPECT_EQ(statOf(first).st_mode & 07777, 0600u);
  EXPECT_EQ(readFile(file), "{broken");  // the file itself is left to the caller

  // The same bytes again: the copy that holds them serves.
  auto [again, err3] = KeepAside(file.string(), "{broken");
  ASSERT_FALSE(err3);
  EXPECT_EQ(again, first);
  // The file and two copies; the third call must not have added another.
  EXPECT_EQ(entries(dir_).size(), 3u);
}

// Covers both ends of a wait: the time runs out while another holder keeps the lock, and the lock
// comes free in time.
TEST_F(FileHelpersTest, FileLockWaitsABoundedTime) {
  const std::string file = (dir_ / "config.json").string();
  LockHolder holder(file);
  ASSERT_TRUE(holder.Held());

  auto start = std::chrono::steady_clock::now();
  {
    // The lock stays taken for the whole 200 ms, so the attempt has to give up and report busy.
    FileLock waiting(file, std::chrono::milliseconds(200));
    EXPECT_FALSE(waiting.Held());
    EXPECT_TRUE(waiting.Busy());
  }
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that it really waited; the upper one leaves room for a slow machine yet
  // catches a wait without end.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));

  // Once the holder lets go, a waiter gets it.
  std::thread letGo([&] {
    // Lets go after 100 ms, well within the 5000 ms that the waiter below allows.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.LetGo();
  });
  {
    FileLock waiting(file, std::chrono::milliseconds(5000));
    EXPECT_TRUE(waiting.Held());
    EXPECT_FALSE(waiting.Busy());
  }
  // The thread uses holder by reference and must be joined before both go out of scope; destroying
  // a joinable thread would end the program.
  letGo.join();
}

// Needs no file, as the error is built directly. The newline becomes \x0a and the escape character
// \x1b, while the printable "[31m" after it stays as it is.
TEST(PathErrorTest, ControlCharactersOfThePathAreEscaped) {
  EXPECT_EQ(PathError("open", "/tmp/a\nb\x1b[31m/config.json", ENOENT).Error(),
            "open /tmp/a\\x0ab\\x1b[31m/config.json: no such file or directory");
}

}  // namespace
}  // namespace file_helpers
