#include "updater/tasks/check_working_folder_task.h"

#include <utility>

#include <boost/filesystem/operations.hpp>

#include "platform/file_io.h"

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
    // Only regular files are opened: a FIFO or device would block the worker or never end.
    if (!fs::is_regular_file(status))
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

}  // namespace

FolderAccess TestFolderAccess(const fs::path& folder) {
  FolderAccess access;
  const fs::path testFile = folder / kTestFileName;
  boost::system::error_code error;
  if (folder.empty())
    return access;
  fs::remove(testFile, error);
  if (!IsDirectory(folder))
    return access;

  // Created new, never through a link: the folder may be shared, and whatever took the name since
  // the removal above (a link to another file, say) must not be written through. Kept open (and so
  // present with its content) while the folder is walked: a folder without other files still
  // reads as readable through it.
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
  choice.path = folder_.string();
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
