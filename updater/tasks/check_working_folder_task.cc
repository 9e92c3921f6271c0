#include "updater/tasks/check_working_folder_task.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/thread_identity.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

// Read and write for the owner, read for everyone else, before the umask applies.
constexpr unsigned kTestFileMode = 0644;

bool IsDirectory(const fs::path& path) {
  boost::system::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// Whether the first non-empty file in a depth-first walk of `folder` can be read. Folder links
// are not entered. A walk error or a file that cannot be opened ends the scan unreadable.
bool FirstFileReadable(const fs::path& folder) {
  boost::system::error_code error;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::none, error);
  const fs::recursive_directory_iterator end;
  for (; !error && entry != end; entry.increment(error)) {
    const fs::file_status status = entry->status(error);
    if (error)
      return false;
    // Only regular files are opened: a FIFO or device would block the worker or never end. The
    // install's lock file holds nothing, and only the user who made it may open it.
    if (!fs::is_regular_file(status) ||
        entry->path().filename() == platform::FolderLock::kLockFileName)
      continue;
    platform::FileOpenError open_error;
    platform::File file = platform::OpenFile(entry->path(), {}, &open_error);
    platform::FileInfo info;
    if (!file.isOpen() || !file.info(&info))
      return false;
    if (info.size == 0)
      continue;
    char byte = 0;
    return file.read(&byte, 1) == 1;
  }
  return false;
}

// A name no other test uses while this one runs: the testing thread's id, unique among the living
// threads of the system, and a random part for systems that share the folder (containers, another
// machine on a network share).
std::string TestFileName() {
  unsigned salt = 0;
  try {
    salt = std::random_device()();
  } catch (const std::exception&) {
    // No source of randomness: the clock serves, the thread id alone tells the runs of one system
    // apart.
    salt = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char mark[32];
  std::snprintf(mark, sizeof(mark), "%u-%08x", static_cast<unsigned>(platform::CurrentThreadId()),
                salt);
  return kTestFilePrefix + std::string(mark) + kTestFileSuffix;
}

}  // namespace

FolderAccess TestFolderAccess(const fs::path& folder) {
  FolderAccess access;
  if (folder.empty() || !IsDirectory(folder))
    return access;
  const fs::path testFile = folder / TestFileName();
  boost::system::error_code error;

  // Created new, never through a link: the folder may be shared, and a name taken all the same
  // (a link to another file, say) must not be written through. Kept open (and so present with its
  // content) while the folder is walked: a folder without other files still reads as readable
  // through it.
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kWrite;
  options.creation = platform::FileCreation::kCreateNew;
  options.refuseLinks = true;
  options.permissions = kTestFileMode;
  platform::FileOpenError open_error;
  platform::File file = platform::OpenFile(testFile, options, &open_error);
  access.writable =
      file.isOpen() && file.writeAll(kTestFileContent, sizeof(kTestFileContent) - 1);
  access.readable = FirstFileReadable(folder);
  if (file.isOpen()) {
    file.close();
    // Only the file this test made is removed.
    fs::remove(testFile, error);
  }
  return access;
}

CheckWorkingFolderTask::CheckWorkingFolderTask(UpdaterApi* api,
                                               std::string key,
                                               int32_t priority,
                                               fs::path folder,
                                               fs::path libFolder)
    : UpdaterApiChild(api),
      key_(std::move(key)),
      priority_(priority),
      folder_(std::move(folder)),
      libFolder_(std::move(libFolder)) {}

bool CheckWorkingFolderTask::process() {
  states::FolderChoice choice;
  choice.path = folder_;
  choice.priority = priority_;
  // An empty folder means there is no such candidate; its lib path would be relative.
  choice.hasLib = !folder_.empty() && IsDirectory(libFolder_);
  const FolderAccess access = TestFolderAccess(folder_);
  choice.writable = access.writable;
  choice.readable = access.readable;
  api()->updateState().setFolderChoice(key_, choice);
  return true;
}

}  // namespace updater::tasks
