#ifndef SERVICE_FOLDER_WATCH_H_
#define SERVICE_FOLDER_WATCH_H_

#include <cstdint>
#include <mutex>
#include <string>

// Tells whether anything changed in a set of folders (inotify): a file written, its metadata
// changed, a name made, removed or moved, in any folder added, or the folder itself moved or
// removed. Not recursive: each folder is added by itself. Any thread.
class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();

  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches `folder` from now on (again is harmless). False when the system gives no watch (no
  // inotify, or its limit on watches reached): changes there would go unnoticed.
  bool add(const std::string& folder);

  // A number that grows whenever a change has happened in a watched folder since the last call
  // (or when the system lost count of the changes). Equal numbers: no change in between.
  uint64_t generation();

 private:
  int fd_ = -1;
  // A leaf lock: held to read the pending changes.
  std::mutex mutex_;
  uint64_t generation_ = 0;
};

#endif  // SERVICE_FOLDER_WATCH_H_
