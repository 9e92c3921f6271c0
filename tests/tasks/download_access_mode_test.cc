#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/https_test_fixture.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/check_files_task.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/super_download_file_task.h"
#include "updater/tasks/updater_api.h"

extern char** environ;

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;

constexpr char kWarningFunction[] = "SuperDownloadFileTask::process";

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// Sets the process's umask for one test and puts the old one back. Files are only created on the
// test's own thread meanwhile.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  const mode_t previous_;
};

// The mode bits of `path` (permissions and setuid, setgid, sticky) as octal text, "0755".
std::string ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return Octal(info.st_mode & 07777);
}

class DownloadAccessModeTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    api_ = std::make_unique<UpdaterApi>();
  }

  // Serves `content` as `filename` and downloads it with the listed `accessMode`.
  bool download(const std::string& filename,
                const std::string& content,
                const std::string& accessMode) {
    const std::string path = "/files/" + filename;
    server_->setResponse(path, {200, content});
    auto task = std::make_shared<SuperDownloadFileTask>(
        api_.get(), server_->url(path), folder_.path(), filename, digestToHex(md5String(content)),
        false, accessMode);
    return task->process();
  }

  TempFolder folder_;
  std::unique_ptr<UpdaterApi> api_;
};

struct AccessModeCase {
  std::string accessMode;
  mode_t umask;
  mode_t expected;
  bool warns;
};

TEST_F(DownloadAccessModeTest, TheListedModeIsAppliedWithinTheUmaskAndOnlyToPermissionBits) {
  // clang-format off
  const std::vector<AccessModeCase> cases = {
      {"0755",  022, 0755, false},
      {"755",   022, 0755, false},
      {"0644",  022, 0644, false},
      {"0700",  022, 0700, false},
      {"4755",  022, 0755, false},  // setuid is never granted
      {"7777",  022, 0755, false},  // nor setgid or sticky; the umask keeps others from writing
      {"0777",  002, 0775, false},
      {"0755",  077, 0700, false},
      {"",      022, 0644, false},
      {"",      077, 0600, false},
      {"rwx",   022, 0644, true},
      {"0999",  022, 0644, true},
      {"12345", 022, 0644, true},
      {" 755",  022, 0644, true},
      {"-755",  022, 0644, true},
  };
  // clang-format on
  int index = 0;
  for (const AccessModeCase& c : cases) {
    SCOPED_TRACE("access mode \"" + c.accessMode + "\", umask " + Octal(c.umask));
    const std::string filename = "lib/file" + std::to_string(index++) + ".bin";
    ScopedUmask umask(c.umask);
    log_.take();

    ASSERT_TRUE(download(filename, "content of " + filename, c.accessMode));

    const fs::path target = folder_.path() / filename;
    EXPECT_EQ(ReadFileText(target), "content of " + filename);
    EXPECT_EQ(ModeOf(target), Octal(c.expected));
    const std::vector<std::string> warnings = log_.messagesOf(kWarningFunction);
    if (c.warns) {
      EXPECT_EQ(warnings,
                std::vector<std::string>{"Unusable access mode \"" + c.accessMode + "\" for " +
                                         filename + ", the default mode is kept"});
    } else {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
  }
}

TEST_F(DownloadAccessModeTest, AnOutdatedFileTakesTheListedModeAndNoTemporaryFileIsLeft) {
  ScopedUmask umask(022);
  const fs::path target = folder_.write("lib/Corvanta.exe", "old player");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

  ASSERT_TRUE(download("lib/Corvanta.exe", "new player", "0755"));

  EXPECT_EQ(ReadFileText(target), "new player");
  EXPECT_EQ(ModeOf(target), "0755");
  int entries = 0;
  for (fs::directory_iterator it(folder_.path()), end; it != end; ++it)
    ++entries;
  EXPECT_EQ(entries, 1);  // only "lib"
}

// Starts `path` with no arguments and returns its exit status, or -errno when it cannot start.
int RunProgram(const fs::path& path) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0)
    return -error;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1000;
  return WEXITSTATUS(status);
}

TEST_F(DownloadAccessModeTest, ThePlayerCanBeStartedUnlessTheListSaysOtherwise) {
  ScopedUmask umask(022);
  const std::string player = "#!/bin/sh\nexit 42\n";
  struct Case {
    const char* filename;
    const char* accessMode;
    int started;  // the exit status, or -errno
  };
  const std::vector<Case> cases = {
      {"lib/Corvanta.exe", "0755", 42},
      // The player without a usable mode gets the player's own default.
      {"lib/Corvanta.exe", "", 42},
      {"lib/Corvanta.exe", "rw", 42},
      {"lib/Corvanta.exe", "0644", -EACCES},
      // Another file of the same name is no player.
      {"other/Corvanta.exe", "", -EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filename) + " listed with \"" + c.accessMode + "\"");
    fs::remove(folder_.path() / c.filename);
    ASSERT_TRUE(download(c.filename, player, c.accessMode));
    EXPECT_EQ(RunProgram(folder_.path() / c.filename), c.started);
  }
}

TEST_F(DownloadAccessModeTest, ThePlayerWithoutAUsableModeIsExecutableWithinTheUmask) {
  struct Case {
    std::string accessMode;
    mode_t umask;
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {"", 022, 0755}, {"", 027, 0750}, {"", 077, 0700}, {"rw", 022, 0755}, {"0750", 022, 0750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("access mode \"" + c.accessMode + "\", umask " + Octal(c.umask));
    const fs::path player = folder_.path() / "lib" / "Corvanta.exe";
    fs::remove(player);
    ScopedUmask umask(c.umask);
    ASSERT_TRUE(download("lib/Corvanta.exe", "player for " + Octal(c.umask), c.accessMode));
    EXPECT_EQ(ModeOf(player), Octal(c.expected));
  }
}

// A player installed before without execute permission is current, so it is not downloaded
// again: it is made executable where it is readable, whether the check or the download (when the
// file became current meanwhile) finds it. Other current files keep their mode.
TEST_F(DownloadAccessModeTest, ACurrentPlayerThatIsNotExecutableIsMadeSo) {
  struct Case {
    const char* filename;
    mode_t mode;
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {"lib/Corvanta.exe", 0644, 0755}, {"lib/Corvanta.exe", 0640, 0750},
      {"lib/Corvanta.exe", 0600, 0700}, {"lib/Corvanta.exe", 0700, 0700},
      {"lib/other.exe", 0644, 0644},
  };
  const std::string content = "#!/bin/sh\nexit 0\n";
  for (const bool byDownload : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(byDownload ? "download: " : "check: ") + c.filename + " " +
                   Octal(c.mode));
      const fs::path path = folder_.write(c.filename, content);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      states::UpdateList list;
      states::UpdateFileRecord record;
      record.filename = c.filename;
      record.md5 = digestToHex(md5String(content));
      record.url = server_->url("/never-asked");
      list.files.push_back(record);
      api_->updateState().setUpdateList(list);
      if (byDownload) {
        EXPECT_TRUE(SuperDownloadFileTask(api_.get(), record.url, folder_.path(), c.filename,
                                          record.md5, false, "")
                        .process());
      } else {
        EXPECT_TRUE(CheckFilesTask(api_.get(), folder_.path()).process());
        EXPECT_FALSE(api_->updateState().getUpdateList().files.at(0).needsDownload);
      }
      EXPECT_EQ(ModeOf(path), Octal(c.expected));
    }
  }
  EXPECT_TRUE(server_->requestTargets().empty());
}

}  // namespace
}  // namespace updater::tasks
