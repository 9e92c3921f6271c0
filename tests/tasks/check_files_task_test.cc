/*
 * Runs the file check over real files in a temporary folder and compares the flags it leaves on
 * the list's records, and the events it raises, with expected values. RunCheck stores the list in
 * the api's update state, listens while the task runs on the calling thread and returns what was
 * recorded. The tests then read the checked records back from that same state. One test mixes all
 * kinds of records in a single run, the other gives the check a list that needs no work.
 */
#include "updater/tasks/check_files_task.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/event_recorder.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::UpdateStateEvents;

// What is put at a record's path before the check: nothing, the listed content, that content with
// "!" added, or a folder.
enum class OnDisk { kAbsent, kMatching, kDiffering, kDirectory };

// The first three fields are the input, the last two the expected flags. In the table
// mayBeModified matters only where something that does not match is present and is to stay: it
// turns needsDownload from true to false. An absent file is downloaded despite it.
struct FlagCase {
  OnDisk disk;
  bool shouldBeRemoved;
  bool mayBeModified;
  bool needsDownload;
  bool needsRemove;
};

// Runs a CheckFilesTask over `list` in `folder`; returns the events it raised.
std::vector<UpdateStateEvents> RunCheck(UpdaterApi& api,
                                        const states::UpdateList& list,
                                        const fs::path& folder) {
  // Stored before the listener is added, so an event raised by storing the list would not be among
  // those returned.
  api.updateState().setUpdateList(list);
  EventRecorder<UpdateStateEvents> events;
  api.updateState().addListener(&events);
  EXPECT_TRUE(std::make_shared<CheckFilesTask>(&api, folder)->process());
  // The recorder is local while the api outlives this call, so it must be detached before
  // returning.
  api.updateState().removeListener(&events);
  return events.take();
}

TEST(CheckFilesTaskTest, SetsTheFlagsOfEveryRecordByTheDecisionTable) {
  const std::vector<FlagCase> cases = {
      {OnDisk::kAbsent, false, false, true, false},
      {OnDisk::kAbsent, false, true, true, false},
      {OnDisk::kAbsent, true, false, false, false},
      {OnDisk::kAbsent, true, true, false, false},
      {OnDisk::kMatching, false, false, false, false},
      {OnDisk::kMatching, false, true, false, false},
      {OnDisk::kDiffering, false, false, true, false},
      {OnDisk::kDiffering, false, true, false, false},
      {OnDisk::kMatching, true, false, false, true},
      {OnDisk::kDiffering, true, true, false, true},
      // A folder at a listed path is present, and its zero digest never matches.
      {OnDisk::kDirectory, false, false, true, false},
      {OnDisk::kDirectory, false, true, false, false},
      {OnDisk::kDirectory, true, false, false, true},
  };
  const std::string content = "listed content";
  const std::string md5 = digestToHex(md5String(content));
  TempFolder folder;
  states::UpdateList list;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Case 4 becomes "dir1/file4": the index keeps names unique while three folders are shared.
    const std::string name = "dir" + std::to_string(i % 3) + "/file" + std::to_string(i);
    switch (cases[i].disk) {
      case OnDisk::kAbsent:
        break;
      case OnDisk::kMatching:
        folder.write(name, content);
        break;
      case OnDisk::kDiffering:
        folder.write(name, content + "!");
        break;
      case OnDisk::kDirectory:
        fs::create_directories(folder.path() / name);
        break;
    }
    states::UpdateFileRecord record;
    record.filename = name;
    record.md5 = md5;
    record.shouldBeRemoved = cases[i].shouldBeRemoved;
    record.mayBeModified = cases[i].mayBeModified;
    // Flags from an earlier check must be overwritten.
    record.needsDownload = !cases[i].needsDownload;
    record.needsRemove = !cases[i].needsRemove;
    list.files.push_back(record);
  }
  UpdaterApi api;
  const std::vector<UpdateStateEvents> events = RunCheck(api, list, folder.path());
  const std::vector<states::UpdateFileRecord> files = api.updateState().getUpdateList().files;
  // Records are matched to cases by index, so a different count has to stop the test here.
  ASSERT_EQ(files.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(files[i].needsDownload, cases[i].needsDownload);
    EXPECT_EQ(files[i].needsRemove, cases[i].needsRemove);
  }
  // Several cases need work, yet the whole list raises one event.
  EXPECT_EQ(events, std::vector<UpdateStateEvents>{UpdateStateEvents::FilesNeedWork});
}

TEST(CheckFilesTaskTest, AllCurrentFilesEndInAllDone) {
  TempFolder folder;
  states::UpdateList list;
  for (const std::string name : {"a.bin", "lib/b.bin", "c.txt"}) {
    // Each file's content is its own name, so each record has a different digest.
    folder.write(name, name);
    states::UpdateFileRecord record;
    record.filename = name;
    record.md5 = digestToHex(md5String(name));
    list.files.push_back(record);
  }
  UpdaterApi api;
  const std::vector<UpdateStateEvents> events = RunCheck(api, list, folder.path());
  EXPECT_EQ(events, std::vector<UpdateStateEvents>{UpdateStateEvents::AllDone});
  for (const states::UpdateFileRecord& record : api.updateState().getUpdateList().files)
    EXPECT_FALSE(record.needsDownload || record.needsRemove) << record.filename;
}

}  // namespace
}  // namespace updater::tasks
