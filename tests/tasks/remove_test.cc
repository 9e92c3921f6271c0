#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "updater/tasks/remove_file_function.h"
#include "updater/tasks/remove_file_task.h"
#include "updater/tasks/remove_old_files_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;

TEST(RemoveFileFunctionTest, DeletesOrMovesAsideAndReportsWhetherThePathIsGone) {
  TempFolder folder;
  RemoveFileFunction remover;

  // Absent: nothing to do, nothing changes.
  EXPECT_TRUE(remover.removeFile(folder.path() / "absent"));
  EXPECT_FALSE(fs::exists(folder.path() / "absent.remove"));

  const fs::path file = folder.write("file.bin", "x");
  EXPECT_TRUE(remover.removeFile(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder.path() / "file.bin.remove"));

  // A path that cannot be deleted (a folder with content) is moved aside, replacing an older twin.
  folder.write("busy/inside.txt", "kept");
  folder.write("busy.remove", "older twin");
  EXPECT_TRUE(remover.removeFile(folder.path() / "busy"));
  EXPECT_FALSE(fs::exists(folder.path() / "busy"));
  EXPECT_EQ(ReadFileText(folder.path() / "busy.remove" / "inside.txt"), "kept");

  // Neither deletable nor movable: the twin is a folder with content too.
  folder.write("stuck/a.txt", "a");
  folder.write("stuck.remove/b.txt", "b");
  EXPECT_FALSE(remover.removeFile(folder.path() / "stuck"));
  EXPECT_EQ(ReadFileText(folder.path() / "stuck" / "a.txt"), "a");
}

states::UpdateList ListOf(const std::vector<std::string>& filenames) {
  states::UpdateList list;
  for (const std::string& name : filenames) {
    states::UpdateFileRecord record;
    record.filename = name;
    record.needsDownload = false;
    record.needsRemove = true;
    list.files.push_back(record);
  }
  return list;
}

TEST(RemoveFileTaskTest, MarksTheFileDoneWhetherOrNotTheRemovalWorked) {
  TempFolder folder;
  folder.write("sub/old.dll", "old");
  folder.write("stuck/a.txt", "a");
  folder.write("stuck.remove/b.txt", "b");
  UpdaterApi api;
  api.updateState().setUpdateList(ListOf({"sub/old.dll", "stuck"}));

  auto removed = std::make_shared<RemoveFileTask>(&api, folder.path(), "sub/old.dll");
  EXPECT_TRUE(removed->process());
  EXPECT_FALSE(fs::exists(folder.path() / "sub" / "old.dll"));
  EXPECT_EQ(api.updateState().getProgress(), 50u);

  auto stuck = std::make_shared<RemoveFileTask>(&api, folder.path(), "stuck");
  EXPECT_FALSE(stuck->process());
  EXPECT_EQ(api.updateState().getProgress(), 100u);
  for (const states::UpdateFileRecord& record : api.updateState().getUpdateList().files)
    EXPECT_TRUE(record.done) << record.filename;
}

TEST(RemoveOldFilesTaskTest, DeletesSuffixedFilesBelowTheRootOnly) {
  TempFolder root;
  TempFolder outside;
  const std::vector<std::string> deleted = {"a.remove", "sub/b.remove", "x.remove/c.remove",
                                            "sub/deeper/d.remove"};
  const std::vector<std::string> kept = {"A.REMOVE", "e.Remove", "f.remove.txt", "x.remove/g.txt",
                                         "sub/remove"};
  for (const std::string& name : deleted)
    root.write(name, name);
  for (const std::string& name : kept)
    root.write(name, name);
  const fs::path elsewhere = outside.write("o.remove", "not ours");
  // A link cycle and a link out of the tree; neither may be followed.
  fs::create_directory_symlink(root.path(), root.path() / "sub" / "loop");
  fs::create_directory_symlink(outside.path(), root.path() / "out");
  fs::create_directory_symlink(outside.path(), root.path() / "linked.remove");

  LogCapture log;
  RemoveOldFilesTask task(root.path(), ".remove");
  EXPECT_TRUE(task.process());

  for (const std::string& name : deleted)
    EXPECT_FALSE(fs::exists(root.path() / name)) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(root.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(root.path() / "x.remove"));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root.path() / "sub" / "loop")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root.path() / "linked.remove")));
  EXPECT_TRUE(log.messagesOf("RemoveOldFilesTask::removeFiles").empty());

  // A root that does not exist is no error.
  RemoveOldFilesTask missing(root.path() / "missing", ".remove");
  EXPECT_TRUE(missing.process());
  EXPECT_TRUE(log.messagesOf("RemoveOldFilesTask::removeFiles").empty());
}

TEST(RemoveOldFilesTaskTest, AnUnreadableFolderIsLoggedAndSkipped) {
  TempFolder root;
  root.write("open/a.remove", "a");
  const fs::path closed = root.path() / "closed";
  root.write("closed/b.remove", "b");
  ASSERT_EQ(chmod(root.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod((root.path() / "open").c_str(), 0777), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);

  const std::string messages = RunUnprivileged([&] {
    LogCapture log;
    RemoveOldFilesTask task(root.path(), ".remove");
    task.process();
    std::string joined;
    for (const std::string& message : log.messagesOf("RemoveOldFilesTask::removeFiles"))
      joined += message + "\n";
    return joined;
  });
  ASSERT_EQ(chmod(closed.c_str(), 0755), 0);

  EXPECT_EQ(messages, "no access rights? " + closed.string() + "\n");
  EXPECT_FALSE(fs::exists(root.path() / "open" / "a.remove"));
  EXPECT_TRUE(fs::exists(closed / "b.remove"));
}

}  // namespace
}  // namespace updater::tasks
