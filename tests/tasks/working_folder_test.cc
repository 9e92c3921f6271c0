// The folder step: the write and read test of a candidate, what is recorded for it, and the choice
// between the two candidates (by itself, or by asking for the folder screen).

#include <stdlib.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "platform/file_lock.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "tests/support/roaming_folder_override_win.h"
#else
#include "tests/support/unprivileged.h"
#endif
#include "tests/tasks/fake_updater_window.h"
#include "updater/tasks/check_working_folder_task.h"
#include "updater/tasks/set_select_working_folder_state_task.h"
#include "updater/tasks/start_check_working_folder_task.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::FolderChoice;

std::string Flags(const FolderAccess& access) {
  return std::string(access.writable ? "w" : "-") + (access.readable ? "r" : "-");
}

// The names directly in `folder` that a folder test of this or an earlier version writes.
std::set<std::string> TestFilesIn(const fs::path& folder) {
  std::set<std::string> names;
  boost::system::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("test_file"))
      names.insert(name);
  }
  return names;
}

TEST(FolderAccessTest, WriteAndReadTestsLeaveNoTestFile) {
  struct Case {
    const char* name;
    std::function<fs::path(const TempFolder&)> make;
    const char* flags;
  };
  std::vector<Case> cases = {
      {"empty folder: the test file itself is read", [](const TempFolder& t) { return t.path(); },
       "wr"},
      {"only empty files and folders",
       [](const TempFolder& t) {
         t.write("a/empty.txt", "");
         t.write("b.txt", "");
         return t.path();
       },
       "wr"},
      // Two launchers started at once test the same folders: neither may take the other's file
      // away in the middle of its test, nor be kept from writing its own.
      {"the test files of other runs, of this version and an earlier one, are left alone",
       [](const TempFolder& t) {
         t.write("test_file.txt", kTestFileContent);
         t.write("test_file-77-0123abcd.txt", kTestFileContent);
         return t.path();
       },
       "wr"},
      {"missing folder", [](const TempFolder& t) { return t.path() / "missing"; }, "--"},
      {"a file, not a folder", [](const TempFolder& t) { return t.write("file", "x"); }, "--"},
      {"no folder at all", [](const TempFolder&) { return fs::path(); }, "--"},
  };
#if !defined(_WIN32)
  // Windows has no FIFO in a folder.
  cases.push_back({"a FIFO does not hold the walk",
                   [](const TempFolder& t) {
                     mkfifo((t.path() / "pipe").c_str(), 0600);
                     t.write("data.bin", "x");
                     return t.path();
                   },
                   "wr"});
#endif
  for (const Case& c : cases) {
    TempFolder temp;
    const fs::path folder = c.make(temp);
    const std::set<std::string> before = TestFilesIn(folder);
    EXPECT_EQ(Flags(TestFolderAccess(folder)), c.flags) << c.name;
    EXPECT_EQ(TestFilesIn(folder), before) << c.name;
    EXPECT_FALSE(fs::exists(temp.path() / "missing")) << c.name;
  }
}

#if !defined(_WIN32)
// Linux only: permissions bind only an unprivileged user, and under Wine the tests run as the
// host's root with no such user to become.
TEST(FolderAccessTest, PermissionsDecideForAnUnprivilegedUser) {
  TempFolder temp;
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  // Not writable for the user, with one readable file.
  const fs::path readOnly = temp.path() / "read-only";
  temp.write("read-only/a/file.txt", "content");
  // Not writable, and its only non-empty file cannot be read.
  const fs::path locked = temp.path() / "locked";
  temp.write("locked/empty.txt", "");
  ASSERT_EQ(chmod(temp.write("locked/secret.txt", "content").c_str(), 0), 0);
  // Not writable; its only non-empty file is behind a folder link, which is not entered.
  const fs::path linked = temp.path() / "linked";
  fs::create_directories(linked);
  fs::create_directory_symlink(readOnly / "a", linked / "link");
  // Writable by the user.
  const fs::path open = temp.path() / "open";
  fs::create_directories(open);
  GiveToUnprivilegedUser(open);
  // Writable by the user, and claimed by another user's launcher once: its lock file is that
  // user's alone, and it does not count.
  const fs::path claimed = temp.path() / "claimed";
  fs::create_directories(claimed);
  platform::FolderLock::Attempt attempt;
  std::string error;
  ASSERT_TRUE(platform::FolderLock::TryTake(claimed, &attempt, &error)) << error;
  GiveToUnprivilegedUser(claimed);

  const std::string flags = RunUnprivileged([&] {
    std::string result;
    for (const fs::path& folder : {readOnly, locked, linked, open, claimed})
      result += Flags(TestFolderAccess(folder)) + " ";
    return result;
  });
  EXPECT_EQ(flags, "-r -- -- wr wr ");
  EXPECT_TRUE(TestFilesIn(open).empty());
}

// A shared folder (world-writable, sticky) where another user has put a link under the name of a
// test file, which this user may not remove: nothing is written through it, and it does not keep
// the test from writing a file of its own.
TEST(FolderAccessTest, ALinkInPlaceOfATestFileIsNeverWrittenThrough) {
  TempFolder temp;
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  const fs::path shared = temp.path() / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path precious = temp.write("precious.txt", "precious");
  GiveToUnprivilegedUser(precious);
  fs::create_symlink(precious, shared / "test_file.txt");

  const std::string flags = RunUnprivileged([&] { return Flags(TestFolderAccess(shared)); });

  EXPECT_EQ(ReadFileText(precious), "precious");
  EXPECT_EQ(flags, "wr");
  // Not this test's to remove.
  EXPECT_TRUE(fs::is_symlink(shared / "test_file.txt"));
  EXPECT_EQ(TestFilesIn(shared), std::set<std::string>{"test_file.txt"});
}

#endif

class WorkingFolderTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    // Whatever the chosen folder leads to next must not reach a real service.
    setenv("CORVANTA_SERVICE_URL", RefusingUrl("").c_str(), 1);
    setenv("CORVANTA_UPDATE_SERVER_URL", RefusingUrl("").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CORVANTA_UPDATE_SERVER_URL");
    unsetenv("XDG_DATA_HOME");
  }

  void check(FakeUpdaterWindow& window, const char* key, int priority, const fs::path& folder) {
    CheckWorkingFolderTask(&window.model(), key, priority, folder, GetLibFolder(folder)).process();
  }
};

TEST_F(WorkingFolderTest, CandidateIsRecordedWithItsPathPriorityAndFlags) {
  FakeUpdaterWindow window;
  TempFolder installed;
  installed.write("lib/Corvanta.exe", "player");
  check(window, "portable", 1, installed.path());
  check(window, "user_install", 0, installed.path() / "missing");
  EXPECT_EQ(window.model().updateState().getUsableFolders(), std::vector<std::string>{"portable"});
  EXPECT_EQ(window.model().updateState().selectBestFolder(),
            std::make_pair(true, std::string("portable")));
}

TEST_F(WorkingFolderTest, InstalledCandidateIsChosenOtherwiseTheFolderScreenAsks) {
  struct Case {
    bool portableLib;
    bool userLib;
    bool portableWritable;
    const char* chosen;  // empty: the folder screen
  };
  const std::vector<Case> cases = {
      {true, true, true, "portable"},
      {false, true, true, "user_install"},
      {true, false, false, "portable"},  // a lib decides even where nothing can be written
      {false, false, true, ""},
  };
  for (const Case& c : cases) {
    FakeUpdaterWindow window;
    TempFolder portable;
    TempFolder user;
    if (c.portableLib)
      portable.write("lib/Corvanta.exe", "p");
    if (c.userLib)
      user.write("lib/Corvanta.exe", "p");
    if (c.portableWritable) {
      check(window, "portable", 1, portable.path());
    } else {
      // A protected folder: recorded as found, not usable.
      FolderChoice choice;
      choice.path = portable.path().string();
      choice.priority = 1;
      choice.hasLib = c.portableLib;
      window.model().updateState().setFolderChoice("portable", choice);
    }
    check(window, "user_install", 0, user.path());

    EXPECT_TRUE(SetSelectWorkingFolderStateTask(&window).process());
    if (*c.chosen) {
      ASSERT_TRUE(window.awaitScreen(Screen::kUpdate)) << c.chosen;
      EXPECT_EQ(window.model().updateState().getSelectedPath(),
                (std::string(c.chosen) == "portable" ? portable : user).path().string());
    } else {
      EXPECT_EQ(window.screens(), std::vector<Screen>{Screen::kFolder});
      EXPECT_EQ(window.model().updateState().getUsableFolders(),
                (std::vector<std::string>{"user_install", "portable"}));
    }
  }
}

// The roaming folder moved for a test's life: in the user's registry on Windows (where the test
// program holds the roaming-folder lock, tests/CMakeLists.txt), through XDG_DATA_HOME on Linux.
#if defined(_WIN32)
using MovedRoamingFolder = RoamingFolderOverride;
#else
class MovedRoamingFolder {
 public:
  explicit MovedRoamingFolder(const fs::path& folder) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~MovedRoamingFolder() { unsetenv("XDG_DATA_HOME"); }
};
#endif

TEST_F(WorkingFolderTest, StepTestsBothCandidatesAndCreatesThePerUserFolder) {
  TempFolder data;
  const MovedRoamingFolder roaming(data.path());
  FakeUpdaterWindow window;
  EXPECT_TRUE(StartCheckWorkingFolderTask(&window).process());
  // The tests' program folder holds a "lib", so it is taken without asking.
  ASSERT_TRUE(window.awaitScreen(Screen::kUpdate));
  EXPECT_EQ(window.screens(), std::vector<Screen>{Screen::kUpdate});
  const fs::path user = data.path() / "Corvanta";
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_EQ(window.model().updateState().getUsableFolders(),
            (std::vector<std::string>{"user_install", "portable"}));
  EXPECT_EQ(window.model().updateState().getSelectedPath(), GetProgramFolder().string());
  EXPECT_TRUE(TestFilesIn(user).empty());
  EXPECT_TRUE(TestFilesIn(GetProgramFolder()).empty());
}

#if !defined(_WIN32)
// A new account that never ran a desktop session has no ~/.local/share, and a data folder named by
// XDG_DATA_HOME may be missing too. Linux only: on Windows the shell names no roaming folder that
// does not exist (the case below).
TEST_F(WorkingFolderTest, MissingDataFolderAndItsParentsAreMadeForThePerUserFolder) {
  struct Case {
    const char* name;
    const char* dataHome;     // XDG_DATA_HOME below the temporary home; none: unset
    const char* madeFolders;  // made for the data folder, below the temporary home, each 0700
  };
  const std::vector<Case> cases = {
      {"a home without .local", nullptr, ".local .local/share"},
      {"XDG_DATA_HOME two levels below what exists", "xdg/data", "xdg xdg/data"},
  };
  // Put back on every way out.
  struct Restore {
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    mode_t mask = umask(022);
    ~Restore() {
      umask(mask);
      setenv("HOME", home.c_str(), 1);
    }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    setenv("HOME", home.path().c_str(), 1);
    if (c.dataHome)
      setenv("XDG_DATA_HOME", (home.path() / c.dataHome).c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    FakeUpdaterWindow window;
    EXPECT_TRUE(StartCheckWorkingFolderTask(&window).process());
    ASSERT_TRUE(window.awaitScreen(Screen::kUpdate));
    EXPECT_EQ(window.model().updateState().getUsableFolders(),
              (std::vector<std::string>{"user_install", "portable"}));

    std::istringstream made(c.madeFolders);
    fs::path dataFolder;
    for (std::string folder; made >> folder;) {
      dataFolder = home.path() / folder;
      struct stat status {};
      ASSERT_EQ(stat(dataFolder.c_str(), &status), 0) << folder;
      EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
      EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
    // The product's own folder takes the user's default permissions, as before.
    struct stat user {};
    ASSERT_EQ(stat((dataFolder / "Corvanta").c_str(), &user), 0);
    EXPECT_TRUE(S_ISDIR(user.st_mode));
    EXPECT_EQ(user.st_mode & 07777, 0755u);
    EXPECT_TRUE(TestFilesIn(dataFolder / "Corvanta").empty());
  }
}
#endif

// No data folder at all: on Linux neither XDG_DATA_HOME nor HOME; on Windows the registered
// folder does not exist, and the shell names none (with fCreate false it makes none). Nothing may
// be made relative to the current folder instead.
TEST_F(WorkingFolderTest, WithoutADataFolderThePerUserCandidateIsUnusableAndNothingIsCreated) {
  TempFolder cwd;
#if defined(_WIN32)
  const fs::path missing = cwd.path() / "no-data-folder";
  const MovedRoamingFolder roaming(missing);
#else
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
#endif
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.path());
  FakeUpdaterWindow window;
  EXPECT_TRUE(StartCheckWorkingFolderTask(&window).process());
  const bool updated = window.awaitScreen(Screen::kUpdate);
  fs::current_path(previous);
#if !defined(_WIN32)
  if (!home.empty())
    setenv("HOME", home.c_str(), 1);
#endif
  ASSERT_TRUE(updated);
  EXPECT_EQ(window.model().updateState().getUsableFolders(), std::vector<std::string>{"portable"});
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

}  // namespace
}  // namespace updater::tasks
