#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/unprivileged.h"
#endif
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
  const std::vector<std::string> kept = {"h.REMOVE", "e.Remove", "f.remove.txt", "x.remove/g.txt",
                                         "sub/remove"};
  for (const std::string& name : deleted)
    root.write(name, name);
  for (const std::string& name : kept)
    root.write(name, name);
  const fs::path elsewhere = outside.write("o.remove", "not ours");
  // A link cycle and a link out of the tree; neither may be followed. Where no link can be made
  // (under Wine), the rest still counts.
  const bool links = MakeSymlink(root.path(), root.path() / "sub" / "loop", true) &&
                     MakeSymlink(outside.path(), root.path() / "out", true) &&
                     MakeSymlink(outside.path(), root.path() / "linked.remove", true);

  LogCapture log;
  RemoveOldFilesTask task(root.path(), ".remove");
  EXPECT_TRUE(task.process());

  for (const std::string& name : deleted)
    EXPECT_FALSE(fs::exists(root.path() / name)) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(root.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(root.path() / "x.remove"));
  EXPECT_TRUE(fs::exists(elsewhere));
  if (links) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root.path() / "sub" / "loop")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root.path() / "linked.remove")));
  }
  EXPECT_TRUE(log.messagesOf("RemoveOldFilesTask::removeFiles").empty());

  // A root that does not exist is no error.
  RemoveOldFilesTask missing(root.path() / "missing", ".remove");
  EXPECT_TRUE(missing.process());
  EXPECT_TRUE(log.messagesOf("RemoveOldFilesTask::removeFiles").empty());
}

// What cannot be listed is named in the record; a name without UTF-8 form (a Windows name with an
// unpaired surrogate) is named as such.
TEST(RemoveOldFilesTaskTest, ARootThatCannotBeListedIsLoggedByName) {
  TempFolder root;
  struct Case {
    fs::path path;
    std::string message;
  };
  std::vector<Case> cases = {
      {root.path() / "plain.remove", "no access rights? " + (root.path() / "plain.remove").string()},
  };
#if defined(_WIN32)
  cases.push_back({root.path() / L"bad\xD800name.remove", "no access rights? bad codepage!"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A file: it exists, but it is no folder to list.
    { std::ofstream(c.path.c_str(), std::ios::binary) << "x"; }
    if (!fs::is_regular_file(c.path) && c.message.ends_with("bad codepage!")) {
      // Wine stores names as UTF-8 on the host and cannot make this one.
      GTEST_SKIP() << "no file with an unpaired surrogate in its name can be made here";
    }
    ASSERT_TRUE(fs::is_regular_file(c.path));
    LogCapture log;
    RemoveOldFilesTask task(c.path, ".remove");
    EXPECT_TRUE(task.process());
    EXPECT_EQ(log.messagesOf("RemoveOldFilesTask::removeFiles"), std::vector<std::string>{c.message});
    EXPECT_TRUE(fs::exists(c.path));
  }
}

#if !defined(_WIN32)
// Linux only: folder permissions bind only an unprivileged user, and under Wine the tests run as
// the host's root with no such user to become.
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

#endif

}  // namespace
}  // namespace updater::tasks
