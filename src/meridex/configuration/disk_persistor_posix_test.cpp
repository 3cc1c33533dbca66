/*
 * Runs DiskPersistor against real files and checks what it reads, writes, keeps and reports. The
 * fixture gives a test a fresh directory; the test puts a file there, calls Load or Save with a
 * fakeDocument, then compares the file's bytes, the directory's entries and often standard error.
 * The document's text shows which way data went: "stored" in it came from disk, while "defaults"
 * or "partial" on disk came from it. Steps that give up privileges or lower limits run in a child
 * process that answers with its exit code, and the parent inspects the files.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/file_helpers/file_lock.h"
#include "common/file_helpers/lock_holder_posix_test.h"
#include "meridex/configuration/disk_persistor.h"
#include "platform/stdio.h"

namespace configuration {
namespace {

namespace fs = std::filesystem;

// A document whose bytes the test chooses. Unmarshal takes the bytes as the
// new text, or on a chosen failure leaves `partial` behind.
class fakeDocument : public DataInterface {
 public:
  platform::Result<std::string> Marshal() override {
    // Counted even when the call is set to fail, so a count of 0 after Load proves that nothing
    // was serialised for a write-back.
    ++marshalCalls;
    return {text, marshalErr};
  }
  platform::error Unmarshal(std::string_view data) override {
    if (unmarshalErr) {
      // A failed parse still changes the document, so a later Marshal returns `partial`. Finding
      // "partial" in the file shows that Load stored the document as the failed parse left it.
      text = partial;
      return unmarshalErr;
    }
    text = std::string(data);
    return nullptr;
  }
  bool PartlyRead() const override { return partlyRead; }

  std::string text = "defaults";
  std::string partial = "partial";
  bool partlyRead = false;
  platform::error marshalErr;
  platform::error unmarshalErr;
  int marshalCalls = 0;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Truncates an existing file but leaves its mode alone. The temporary stream closes at the end of
// the statement, so the bytes are there for the next open, in this process or a child.
void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Masks off the file type: a regular file with st_mode 0100600 gives 0600. A failed stat gives 0,
// so a missing file fails a comparison with a nonzero mode.
mode_t modeOf(const fs::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Gives up root's power to ignore file modes, so that modes deny access.
bool dropPrivileges() {
  if (::geteuid() != 0) return true;
  // The order matters: once the user ID has changed, the process may no longer change its groups.
  // The change cannot be taken back, so callers do this in the child of an EXPECT_EXIT.
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

class DiskPersistorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "disk_persistor_XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, hence the writable data() and the later assignment
    // to dir_. The directory gets mode 0700, so a test whose child drops root must first open it
    // to others.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  // The names in the test directory, to show that no temporary file stays.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order. Sorted, "config.json" comes before
    // "config.json.corrupt-...", being its prefix, and a test below takes the copy as names[1].
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(DiskPersistorTest, LoadOfMissingFileCreatesDirectoriesAndWritesDefaults) {
  const fs::path file = dir_ / "a" / "b" / "config.json";
  DiskPersistor persistor(file.string());
  fakeDocument doc;
  EXPECT_FALSE(persistor.Exists());

  EXPECT_FALSE(persistor.Load(doc));

  EXPECT_EQ(readFile(file), "defaults");
  // Under umask 022, a mkdir with 0777 and a create with 0666 would leave 0755 and 0644, so these
  // modes show that owner-only access was asked for.
  EXPECT_EQ(modeOf(dir_ / "a"), 0700u);
  EXPECT_EQ(modeOf(dir_ / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_TRUE(persistor.Exists());
}

TEST_F(DiskPersistorTest, LoadReadsTheFileAndLeavesItAlone) {
  writeFile(dir_ / "config.json", "stored");
  DiskPersistor persistor((dir_ / "config.json").string());
  fakeDocument doc;

  EXPECT_FALSE(persistor.Load(doc));

  EXPECT_EQ(doc.text, "stored");
  EXPECT_EQ(doc.marshalCalls, 0);
}

TEST_F(DiskPersistorTest, LoadKeepsUnparsableBytesAsideThenReplacesThem) {
  writeFile(dir_ / "config.json", "{broken");
  DiskPersistor persistor((dir_ / "config.json").string());
  fakeDocument doc;
  doc.unmarshalErr = platform::error::New("unexpected end of JSON input");

  platform::CapturedStdio stdio;
  EXPECT_FALSE(persistor.Load(doc));

  EXPECT_EQ(readFile(dir_ / "config.json"), "partial");
  std::vector<std::string> names = entries();
  ASSERT_EQ(names.size(), 2u);
  const fs::path kept = dir_ / names[1];
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(config\.json\.corrupt-\d{8}T\d{6}Z)")))
      << names[1];
  EXPECT_EQ(readFile(kept), "{broken");
  // writeFile asks for no special mode, so under umask 022 the original had 0644; the copy is
  // closed to others even so.
  EXPECT_EQ(modeOf(kept), 0600u);
  EXPECT_EQ(stdio.err(), "Could not read " + (dir_ / "config.json").string() + "; kept it as " +
                             kept.string() + " before replacing it.\n");
  EXPECT_EQ(stdio.out(), "");
}

TEST_F(DiskPersistorTest, LoadOfAnEmptyFileHasNothingToKeep) {
  writeFile(dir_ / "config.json", "");
  fakeDocument doc;
  // The same failure as for broken bytes, so the empty content alone makes the difference: no copy
  // and no message, but the document is still stored.
  doc.unmarshalErr = platform::error::New("unexpected end of JSON input");

  platform::CapturedStdio stdio;
  EXPECT_FALSE(DiskPersistor((dir_ / "config.json").string()).Load(doc));

  EXPECT_EQ(readFile(dir_ / "config.json"), "partial");
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
  EXPECT_EQ(stdio.err(), "");
}

TEST_F(DiskPersistorTest, UnreadableFileThatCannotBeKeptIsReplacedOnlyWhenPartlyRead) {
  // Runs unprivileged: the directory takes no new file, the file may be
  // written in place, so only keeping it aside stands in the way. A file
  // that does not parse stays as it is; one whose only fault is members of
  // the wrong type is written back, with one line on standard error.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir_ / "locked");
  // The file is created and opened up before its directory is locked; afterwards a run without
  // root could no longer create it.
  writeFile(dir_ / "locked" / "config.json", "{broken");
  fs::permissions(dir_ / "locked" / "config.json", fs::perms::all);
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const std::string file = (dir_ / "locked" / "config.json").string();
  struct Case {
    bool partlyRead;
    std::string error;
    std::string stderrText;
    std::string content;
  };
  // The order of the cases matters, as both use the same file: the first leaves "{broken" in
  // place, which the second needs as its unparsable start before it stores "partial".
  const Case cases[] = {
      {false,
       "read " + file + ": invalid character; left as it is, since no copy of it could be kept " +
           "(permission denied)",
       "", "{broken"},
      {true, "",
       "Could not read " + file + ": invalid character; no copy of it could be kept " +
           "(permission denied), so only its members of the wrong type were replaced.\n",
       "partial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partlyRead);
    // The child exits with 3 if privileges could not be dropped, 1 on a wrong error or message and
    // 0 on success. Leaving through _exit skips the fixture's TearDown there, so the directory
    // survives for the parent.
    EXPECT_EXIT(
        {
          if (!dropPrivileges()) ::_exit(3);
          fakeDocument doc;
          doc.unmarshalErr = platform::error::New("invalid character");
          doc.partlyRead = c.partlyRead;
          platform::CapturedStdio stdio;
          platform::error err = DiskPersistor(file).Load(doc);
          if (err.Error() != c.error || stdio.err() != c.stderrText) {
            fprintf(stderr, "[%s] [%s]\n", err.Error().c_str(), stdio.err().c_str());
            ::_exit(1);
          }
          ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(dir_ / "locked" / "config.json"), c.content);
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ / "locked")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, OneCopyOfUnreadableBytesWhateverTheRuns) {
  // The write after keeping the bytes fails (a size limit): the file stays
  // as it was, so the copy goes again; and bytes already kept by an
  // earlier run are not kept twice.
  const std::string file = (dir_ / "config.json").string();
  writeFile(dir_ / "config.json", "{broken");
  for (int run = 0; run < 2; ++run) {
    // With a limit of 64 bytes the 7-byte "{broken" can be copied, but the 4096-byte replacement
    // cannot be written. SIGXFSZ would end the process at the limit; ignored, it lets write fail
    // with EFBIG, the "file too large" expected here. A child is used because the limit would also
    // bind the parent's later writes.
    EXPECT_EXIT(
        {
          ::signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit;
          limit.rlim_cur = limit.rlim_max = 64;
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
          fakeDocument doc;
          doc.unmarshalErr = platform::error::New("invalid character");
          doc.partial = std::string(4096, 'x');
          platform::CapturedStdio stdio;
          platform::error err = DiskPersistor(file).Load(doc);
          if (err.Error() != "write " + file + ": file too large" ||
              stdio.err() != "Could not read " + file + "; left it as it is.\n") {
            fprintf(stderr, "[%s] [%s]\n", err.Error().c_str(), stdio.err().c_str());
            ::_exit(1);
          }
          ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
  }
  EXPECT_EQ(readFile(dir_ / "config.json"), "{broken");

  writeFile(dir_ / "config.json.corrupt-20260101T000000Z", "{broken");
  fakeDocument doc;
  doc.unmarshalErr = platform::error::New("invalid character");
  platform::CapturedStdio stdio;
  EXPECT_FALSE(DiskPersistor(file).Load(doc));
  EXPECT_EQ(stdio.err(), "Could not read " + file + "; kept it as " + file +
                             ".corrupt-20260101T000000Z before replacing it.\n");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"config.json", "config.json.corrupt-20260101T000000Z"}));
  EXPECT_EQ(readFile(dir_ / "config.json"), "partial");
}

TEST_F(DiskPersistorTest, AFileHalfWrittenByALockHolderIsReadAgainUnderTheLock) {
  // Another process writing the file in place holds the lock; what a reader
  // saw before it finished does not parse, what it leaves does.
  writeFile(dir_ / "config.json", "{half");
  const std::string file = (dir_ / "config.json").string();
  // The child sends one byte once it has tried for the lock, so the parent does not start Load
  // before the lock is held.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The file is rewritten after 300 ms with the lock still held, which leaves the parent time to
    // read "{half" and then wait. _exit keeps the child from running the rest of the test body as
    // well.
    file_helpers::FileLock held(file, std::chrono::milliseconds(1000));
    (void)!::write(ready[1], held.Held() ? "y" : "n", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writeFile(dir_ / "config.json", "whole");
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // Unparsable unless it is the whole file.
  class wholeOnly : public fakeDocument {
   public:
    // Fails by content rather than by a preset error, so one Load can fail on "{half" and then
    // succeed on "whole".
    platform::error Unmarshal(std::string_view data) override {
      if (data != "whole") return platform::error::New("unexpected end of JSON input");
      text = std::string(data);
      return nullptr;
    }
  } doc;
  platform::CapturedStdio stdio;
  platform::error err = DiskPersistor(file).Load(doc);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(doc.text, "whole");
  EXPECT_EQ(doc.marshalCalls, 0);
  EXPECT_EQ(readFile(dir_ / "config.json"), "whole");
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
  EXPECT_EQ(stdio.err(), "");
}

TEST_F(DiskPersistorTest, NoWriteWhileAnotherProcessHoldsTheLock) {
  // Another process holds the lock for longer than a writer waits.
  writeFile(dir_ / "config.json", "old");
  const std::string file = (dir_ / "config.json").string();
  platform::error saveErr;
  {
    // The holder outlives the Save call, so the writer uses up its whole wait and this test takes
    // about the 5 s named in the message.
    file_helpers::LockHolder holder(file);
    ASSERT_TRUE(holder.Held());
    DiskPersistor persistor(file);
    fakeDocument doc;
    doc.text = "new";
    saveErr = persistor.Save(doc);
  }

  EXPECT_EQ(saveErr.Error(), "lock " + file + ": another process holds it (waited 5 s)");
  EXPECT_EQ(readFile(dir_ / "config.json"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, PermissionDeniedIsReportedAndNothingWritten) {
  // Runs in a child without root's privileges; the parent checks the files.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  writeFile(dir_ / "config.json", "old");
  // Mode 000 stops the owner as well as others, so the test works whether or not it starts as
  // root. The content has to be written before this.
  fs::permissions(dir_ / "config.json", fs::perms::none);
  const std::string unreadable = (dir_ / "config.json").string();
  const std::string uncreatable = (dir_ / "locked" / "sub" / "config.json").string();

  // The exit code tells the failures apart: 3 for privileges, 1 and 2 for a wrong error from the
  // two paths, 4 if Marshal ran. Unlike unparsable bytes, a denied permission must not lead Load
  // to store the document.
  EXPECT_EXIT(
      {
        if (!dropPrivileges()) ::_exit(3);
        fakeDocument doc;
        platform::error err = DiskPersistor(unreadable).Load(doc);
        if (err.Error() != "open " + unreadable + ": permission denied") {
          fprintf(stderr, "unreadable: %s\n", err.Error().c_str());
          ::_exit(1);
        }
        err = DiskPersistor(uncreatable).Load(doc);
        if (err.Error() != "mkdir " + (dir_ / "locked" / "sub").string() + ": permission denied") {
          fprintf(stderr, "uncreatable: %s\n", err.Error().c_str());
          ::_exit(2);
        }
        ::_exit(doc.marshalCalls == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");

  fs::permissions(dir_ / "config.json", fs::perms::owner_read);
  EXPECT_EQ(readFile(dir_ / "config.json"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "locked" / "sub"));
}

TEST_F(DiskPersistorTest, PathsThatCannotHoldTheFileFail) {
  fs::create_directory(dir_ / "config.json");
  writeFile(dir_ / "plain", "x");
  struct Case {
    fs::path file;
    std::string want;
  };
  const Case cases[] = {
      // A directory where the file should be: reading fails, and so does
      // the write that answers it.
      {dir_ / "config.json", "open " + (dir_ / "config.json").string() + ": is a directory"},
      // A path under a regular file.
      {dir_ / "plain" / "config.json",
       "open " + (dir_ / "plain" / "config.json").string() + ": not a directory"},
  };
  for (const Case& c : cases) {
    fakeDocument doc;
    EXPECT_EQ(DiskPersistor(c.file.string()).Load(doc).Error(), c.want);
    EXPECT_EQ(DiskPersistor(c.file.string()).Save(doc).Error(), c.want);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "config.json"));
  EXPECT_TRUE(fs::is_empty(dir_ / "config.json"));
  EXPECT_EQ(readFile(dir_ / "plain"), "x");
  EXPECT_EQ(entries(), (std::vector<std::string>{"config.json", "plain"}));
}

TEST_F(DiskPersistorTest, SaveReplacesTheWholeFile) {
  // These 25 bytes are replaced by 3: writing over the start without truncating would leave
  // "newuch longer old content".
  writeFile(dir_ / "config.json", "a much longer old content");
  fs::permissions(dir_ / "config.json", fs::perms::owner_read | fs::perms::owner_write);
  DiskPersistor persistor((dir_ / "config.json").string());
  fakeDocument doc;
  doc.text = "new";

  EXPECT_FALSE(persistor.Save(doc));

  EXPECT_EQ(readFile(dir_ / "config.json"), "new");
  EXPECT_EQ(modeOf(dir_ / "config.json"), 0600u);  // as it was
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, SaveWithFailingMarshalLeavesTheFile) {
  writeFile(dir_ / "config.json", "old");
  fakeDocument doc;
  // Marshal returns its text, here "defaults", along with the error, so "old" afterwards shows
  // that the text is dropped when there is an error.
  doc.marshalErr = platform::error::New("json: unsupported value: NaN");

  EXPECT_EQ(DiskPersistor((dir_ / "config.json").string()).Save(doc).Error(),
            "json: unsupported value: NaN");

  EXPECT_EQ(readFile(dir_ / "config.json"), "old");
}

TEST_F(DiskPersistorTest, FailedWriteKeepsTheOldFile) {
  // A file-size limit makes the write fail part-way, as a full disk would.
  // Writing in place would already have truncated the old content.
  writeFile(dir_ / "config.json", "old content");
  const std::string file = (dir_ / "config.json").string();

  // The first 64 of the 4096 bytes may be written before the limit stops the rest, so the new
  // content is cut short. That remainder has to be removed and the old 11 bytes left whole.
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 64;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        fakeDocument doc;
        doc.text = std::string(4096, 'x');
        platform::error err = DiskPersistor(file).Save(doc);
        if (err.Error() != "write " + file + ": file too large") {
          fprintf(stderr, "%s\n", err.Error().c_str());
          ::_exit(1);
        }
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  EXPECT_EQ(readFile(dir_ / "config.json"), "old content");
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, SaveThroughALinkReplacesTheLinkedFile) {
  fs::create_directory(dir_ / "real");
  writeFile(dir_ / "real" / "config.json", "old");
  fs::create_symlink(dir_ / "real" / "config.json", dir_ / "config.json");
  fakeDocument doc;
  doc.text = "new";

  EXPECT_FALSE(DiskPersistor((dir_ / "config.json").string()).Save(doc));

  // Renaming a new file onto the link's own path would turn the link into a regular file and leave
  // "old" in real/config.json.
  EXPECT_TRUE(fs::is_symlink(dir_ / "config.json"));
  EXPECT_EQ(readFile(dir_ / "real" / "config.json"), "new");
}

}  // namespace
}  // namespace configuration
