#ifndef SERVICE_RELEASE_FOLDER_H_
#define SERVICE_RELEASE_FOLDER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a release laid out as a plain folder holds: the one rule, shared by the lists the service
// answers and by the publish command, for which files a release folder lists.

// The real path (no links, no "." or ".."), or empty when it does not resolve.
std::string RealPath(const std::string& path);

// Opens `relative` beneath the folder `dir_fd`: the kernel refuses any step, by ".." or by a link
// (absolute links included), that would leave that folder. -1 with errno set on failure.
int OpenBeneath(int dir_fd, const std::string& relative, uint64_t flags);

// Whether `path` names something below `folder` (both real paths), not `folder` itself.
bool IsInside(const std::string& folder, const std::string& path);

// A file of a release folder: its name below the folder, "/" between parts, and for a link the
// real path of the file it leads to (empty for a regular file, which is read by its name).
struct ReleaseFolderFile {
  std::string name;
  std::string linked;
};

// Every file the release folder `folder` (a real path, open as `folder_fd`) lists, in the walk's
// order: its regular files, and its links that lead, beneath the folder, to a regular file;
// release.json left out, nothing else. `on_folder`, when given, sees each folder's path before
// the walk goes into it. False, with the reason in `error`, when the folder cannot be read.
bool ListReleaseFolderFiles(const std::string& folder,
                            int folder_fd,
                            const std::function<void(const std::string& path)>& on_folder,
                            std::vector<ReleaseFolderFile>* files,
                            std::string* error);

#endif  // SERVICE_RELEASE_FOLDER_H_
