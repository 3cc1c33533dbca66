/*
 * Checks the POSIX behaviour of DiskPersistor against real files in a fresh temporary directory
 * per test. A fake document supplies or refuses the bytes, so each test picks whether parsing or
 * marshalling fails and then looks at the file, its mode and the names left in the directory.
 * Tests that need denied access or a file-size limit run the call in a child process, which
 * reports through its exit code while the parent checks the files afterwards.
 */
#include "meridex/configuration/disk_persistor.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/stdio.h"

namespace configuration {
namespace {

namespace fs = std::filesystem;

// A document whose bytes the test chooses. Unmarshal takes the bytes as the
// new text, or on a chosen failure leaves "partial" behind.
class fakeDocument : public DataInterface {
 public:
  platform::Result<std::string> Marshal() override {
    ++marshalCalls;
    return {text, marshalErr};
  }
  // On failure the text still changes to "partial", so a test can tell a save made after a failed
  // parse from one of the untouched "defaults".
  platform::error Unmarshal(std::string_view data) override {
    if (unmarshalErr) {
      text = "partial";
      return unmarshalErr;
    }
    text = std::string(data);
    return nullptr;
  }

  std::string text = "defaults";
  platform::error marshalErr;
  platform::error unmarshalErr;
  // The tests take zero here as the sign that no save was begun, since a save needs these bytes.
  int marshalCalls = 0;
};

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so tests compare with non-empty content
  // to prove that it exists.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

mode_t modeOf(const fs::path& path) {
  struct stat status;
  // Follows links. A missing file gives 0, which fails the comparisons with 0600 and 0700 instead
  // of passing unnoticed.
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Gives up root's power to ignore file modes, so that modes deny access.
bool dropPrivileges() {
  if (::geteuid() != 0) return true;
  // Groups go first and the user last: once the user ID has changed, the process may no longer
  // change its groups. The step cannot be undone, so it is called only inside EXPECT_EXIT
  // children.
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

class DiskPersistorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "disk_persistor_XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so tmpl holds the real name
    // afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overloads keep a failed cleanup from throwing out of the fixture.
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
    // Directory order is unspecified; sorting lets tests compare whole lists and puts
    // "config.json" before any longer name that begins with it.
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

  // The document was untouched when the read failed, so its starting text is what Load saved.
  EXPECT_EQ(readFile(file), "defaults");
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
  // A successful read must not be followed by a save.
  EXPECT_EQ(doc.marshalCalls, 0);
}

TEST_F(DiskPersistorTest, LoadKeepsUnparsableBytesAsideThenReplacesThem) {
  writeFile(dir_ / "config.json", "{broken");
  DiskPersistor persistor((dir_ / "config.json").string());
  fakeDocument doc;
  doc.unmarshalErr = platform::error::New("unexpected end of JSON input");

  platform::CapturedStdio stdio;
  EXPECT_FALSE(persistor.Load(doc));

  // Load saves the document as the failed Unmarshal left it, not as it was before the call.
  EXPECT_EQ(readFile(dir_ / "config.json"), "partial");
  std::vector<std::string> names = entries();
  // Two names mean the file and its kept copy, with no temporary or lock file beside them. The
  // check is an ASSERT because names[1] is read next.
  ASSERT_EQ(names.size(), 2u);
  const fs::path kept = dir_ / names[1];
  // The suffix is a timestamp of eight digits, T, six digits and Z, so only its shape can be
  // compared.
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(config\.json\.corrupt-\d{8}T\d{6}Z)")))
      << names[1];
  EXPECT_EQ(readFile(kept), "{broken");
  EXPECT_EQ(modeOf(kept), 0600u);
  EXPECT_EQ(stdio.err(), "Could not read " + (dir_ / "config.json").string() + "; kept it as " +
                             kept.string() + " before replacing it.\n");
  EXPECT_EQ(stdio.out(), "");
}

TEST_F(DiskPersistorTest, LoadOfAnEmptyFileHasNothingToKeep) {
  writeFile(dir_ / "config.json", "");
  fakeDocument doc;
  doc.unmarshalErr = platform::error::New("unexpected end of JSON input");

  platform::CapturedStdio stdio;
  EXPECT_FALSE(DiskPersistor((dir_ / "config.json").string()).Load(doc));

  EXPECT_EQ(readFile(dir_ / "config.json"), "partial");
  // Parsing fails here too, but with zero bytes there is no copy and no message; the file is
  // simply replaced.
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
  EXPECT_EQ(stdio.err(), "");
}

TEST_F(DiskPersistorTest, UnparsableFileThatCannotBeKeptIsNotReplaced) {
  // Runs unprivileged: the directory takes no new file, the file may be
  // written in place, so only keeping it aside stands in the way.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // mkdtemp gives dir_ mode 0700. The read and search bits added above let the child reach this
  // subdirectory after it has changed user.
  fs::create_directory(dir_ / "locked");
  writeFile(dir_ / "locked" / "config.json", "{broken");
  fs::permissions(dir_ / "locked" / "config.json", fs::perms::all);
  // Write permission goes last, because an ordinary user could not create config.json in the
  // directory after this.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const std::string file = (dir_ / "locked" / "config.json").string();

  // Exit code 3 means the privileges could not be dropped, 1 a wrong error, 2 that the document
  // was marshalled although nothing should be written. _exit ends the child at once, without
  // running the fixture's TearDown on the shared directory. The error is matched by its beginning
  // and its reason, as the timestamp between them varies.
  EXPECT_EXIT(
      {
        if (!dropPrivileges()) ::_exit(3);
        fakeDocument doc;
        doc.unmarshalErr = platform::error::New("invalid character");
        platform::error err = DiskPersistor(file).Load(doc);
        if (err.Error().rfind("open " + file + ".corrupt-", 0) != 0 ||
            err.Error().find(": permission denied") == std::string::npos) {
          fprintf(stderr, "%s\n", err.Error().c_str());
          ::_exit(1);
        }
        ::_exit(doc.marshalCalls == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");

  EXPECT_EQ(readFile(dir_ / "locked" / "config.json"), "{broken");
}

TEST_F(DiskPersistorTest, PermissionDeniedIsReportedAndNothingWritten) {
  // Runs in a child without root's privileges; the parent checks the files.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir_ / "locked");
  // Without the write bit, creating "sub" in here must fail, which gives the mkdir error expected
  // below.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  writeFile(dir_ / "config.json", "old");
  // Mode 0000 stops even the owner from opening the file, so the test also works when it is not
  // started as root.
  fs::permissions(dir_ / "config.json", fs::perms::none);
  const std::string unreadable = (dir_ / "config.json").string();
  const std::string uncreatable = (dir_ / "locked" / "sub" / "config.json").string();

  // Exit codes 1 and 2 tell which of the two loads gave the wrong error, 3 that privileges were
  // kept, and 4 that something was marshalled. Both loads share one document, so the final count
  // covers both.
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

  // The parent may be an ordinary user as well and needs the read bit back before it can compare
  // the content.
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
    // Load and Save expect the same text because Load answers the failed read with a save and
    // returns that save's error.
    EXPECT_EQ(DiskPersistor(c.file.string()).Load(doc).Error(), c.want);
    EXPECT_EQ(DiskPersistor(c.file.string()).Save(doc).Error(), c.want);
  }
  // The failed calls must leave the obstacles as they were and add no file beside them.
  EXPECT_TRUE(fs::is_directory(dir_ / "config.json"));
  EXPECT_TRUE(fs::is_empty(dir_ / "config.json"));
  EXPECT_EQ(readFile(dir_ / "plain"), "x");
  EXPECT_EQ(entries(), (std::vector<std::string>{"config.json", "plain"}));
}

TEST_F(DiskPersistorTest, SaveReplacesTheWholeFile) {
  // The old content has 25 bytes and the new one 3, so an overwrite without truncation would leave
  // a visible tail.
  writeFile(dir_ / "config.json", "a much longer old content");
  fs::permissions(dir_ / "config.json", fs::perms::owner_read | fs::perms::owner_write);
  DiskPersistor persistor((dir_ / "config.json").string());
  fakeDocument doc;
  doc.text = "new";

  EXPECT_FALSE(persistor.Save(doc));

  EXPECT_EQ(readFile(dir_ / "config.json"), "new");
  EXPECT_EQ(modeOf(dir_ / "config.json"), 0600u);
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, SaveWithFailingMarshalLeavesTheFile) {
  writeFile(dir_ / "config.json", "old");
  fakeDocument doc;
  doc.marshalErr = platform::error::New("json: unsupported value: NaN");

  // The marshalling error comes back as it is, without an operation or path in front, and the file
  // has not been touched by then.
  EXPECT_EQ(DiskPersistor((dir_ / "config.json").string()).Save(doc).Error(),
            "json: unsupported value: NaN");

  EXPECT_EQ(readFile(dir_ / "config.json"), "old");
}

TEST_F(DiskPersistorTest, FailedWriteKeepsTheOldFile) {
  // A file-size limit makes the write fail part-way, as a full disk would.
  // Writing in place would already have truncated the old content.
  writeFile(dir_ / "config.json", "old content");
  const std::string file = (dir_ / "config.json").string();

  // SIGXFSZ is ignored because its default action would kill the child; ignored, the write returns
  // an error instead. The limit of 64 bytes is far below the 4096 to be written, yet above the 11
  // bytes already stored. The message must name the target path, whatever file the bytes were
  // going to.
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
  // The part that was written must be gone too, not left under a temporary name.
  EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, SaveThroughALinkReplacesTheLinkedFile) {
  fs::create_directory(dir_ / "real");
  writeFile(dir_ / "real" / "config.json", "old");
  fs::create_symlink(dir_ / "real" / "config.json", dir_ / "config.json");
  fakeDocument doc;
  doc.text = "new";

  EXPECT_FALSE(DiskPersistor((dir_ / "config.json").string()).Save(doc));

  // Renaming a new file over the link's own name would make this a regular file and leave "old" in
  // real/config.json.
  EXPECT_TRUE(fs::is_symlink(dir_ / "config.json"));
  EXPECT_EQ(readFile(dir_ / "real" / "config.json"), "new");
}

}  // namespace
}  // namespace configuration
