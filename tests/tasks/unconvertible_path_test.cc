// Folders whose names have no UTF-8 form: on Windows a name may hold an unpaired surrogate (NTFS
// allows it), which path::string() cannot convert and throws for. A task never throws: the steps
// keep such a folder as a path and name it "bad unicode" in their records. On Linux a name is
// bytes, and bytes that are not UTF-8 are passed on as they are.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/path.hpp>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/check_working_folder_task.h"
#include "updater/tasks/lock_install_folder_task.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;

class UnconvertiblePathTest : public ::testing::Test {
 protected:
  // A folder below the test's own that does not exist, named with an unpaired surrogate on
  // Windows and with a byte that is not UTF-8 on Linux.
  fs::path folder() const {
#if defined(_WIN32)
    return temp_.path() / L"no-utf8-\xD800-name";
#else
    return temp_.path() / "no-utf8-\xff-name";
#endif
  }
  // How the records name a path below folder().
  static std::string recorded(const fs::path& path) {
#if defined(_WIN32)
    (void)path;
    return "bad unicode";
#else
    return path.string();
#endif
  }

  TempFolder temp_;
  LogCapture log_;
};

TEST_F(UnconvertiblePathTest, TheFolderStepKeepsTheCandidateAsItsPath) {
  UpdaterApi api;
  CheckWorkingFolderTask task(&api, "portable", 1, folder(), folder() / "lib");
  bool result = false;
  ASSERT_NO_THROW(result = task.process());
  EXPECT_TRUE(result);
  // Recorded, not usable (nothing can be written into a folder that is not there), and chosen it
  // leads to this very folder, not to one of a converted name.
  EXPECT_EQ(api.updateState().getUsableFolders(), std::vector<std::string>{});
  api.updateState().setSelectedFolder("portable");
  EXPECT_EQ(api.updateState().getSelectedPath().native(), folder().native());
}

TEST_F(UnconvertiblePathTest, TheInstallFolderLockGoesOnWithoutAndNamesTheFolder) {
  UpdaterApi api;
  LockInstallFolderTask task(&api, folder());
  bool result = false;
  ASSERT_NO_THROW(result = task.process());
  EXPECT_TRUE(result);
  const std::vector<std::string> messages =
      log_.messagesOf("updater::tasks::LockInstallFolderTask::process");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("cannot lock " + recorded(folder()) + " (", 0), 0u) << messages[0];
}

TEST_F(UnconvertiblePathTest, ADownloadFileThatCannotBeOpenedIsNamedInItsWarning) {
  std::unique_ptr<PartialDownload> file;
  ASSERT_NO_THROW(file = std::make_unique<PartialDownload>(folder(), "part"));
  EXPECT_FALSE(file->isOpen());
  const std::vector<std::string> messages = log_.messagesOf("PartialDownload::PartialDownload");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Failed to open file " + recorded(folder() / "part") + ": ", 0), 0u)
      << messages[0];
}

}  // namespace
}  // namespace updater::tasks
