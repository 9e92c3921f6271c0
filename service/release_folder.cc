/*
 * Decides which files of a plain release folder count as its files. The walk takes regular files
 * as they are and puts each link through OpenBeneath, RealPath and IsInside, so a link is listed
 * only when the kernel can reach a regular file beneath the folder. The functions share no state,
 * and a descriptor from OpenBeneath belongs to its caller.
 */
#include "service/release_folder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <boost/filesystem.hpp>

#include "service/release_manifest.h"

namespace fs = boost::filesystem;

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved)
    return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

int OpenBeneath(int dir_fd, const std::string& relative, uint64_t flags) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  // The kernel gives EAGAIN when a rename or mount made meanwhile keeps it from telling whether a
  // ".." step stayed beneath the folder, so the open is tried again.
  do {
    fd = ::syscall(SYS_openat2, dir_fd, relative.c_str(), &how, sizeof(how));
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  return static_cast<int>(fd);
}

// The "/" test keeps a sibling with the same beginning out: for the folder "/r/a", "/r/a/x"
// passes, while "/r/ab/x" fails because its character 4 is "b".
bool IsInside(const std::string& folder, const std::string& path) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool ListReleaseFolderFiles(const std::string& folder,
                            int folder_fd,
                            const std::function<void(const std::string& path)>& on_folder,
                            std::vector<ReleaseFolderFile>* files,
                            std::string* error) {
  const fs::path root(folder);
  boost::system::error_code ec;
  // Links to folders are not walked into with this option; they reach the link branch below, where
  // S_ISREG drops them.
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec)
      break;
    const fs::path relative = it->path().lexically_relative(root);
    std::string name = relative.generic_string();
    // The name is the whole relative path, so only the top release.json is left out;
    // "sub/release.json" is listed.
    if (name == ReleaseManifest::kFileName)
      continue;
    if (fs::is_directory(status)) {
      if (on_folder)
        on_folder(it->path().string());
      continue;
    }
    std::string linked;
    if (fs::is_symlink(status)) {
      // A link counts as the file it leads to, when that lies beneath the release: the same test
      // as for serving it.
      const int fd = OpenBeneath(folder_fd, relative.string(), O_RDONLY | O_NONBLOCK);
      if (fd < 0)
        continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        linked = RealPath("/proc/self/fd/" + std::to_string(fd));
      ::close(fd);
      if (linked.empty() || !IsInside(folder, linked))
        continue;
    } else if (!fs::is_regular_file(status)) {
      continue;
    }
    files->push_back({std::move(name), std::move(linked)});
  }
  // Names found before the failure stay in `files`, so use the list only when the result is true.
  if (ec) {
    *error = folder + ": cannot be read (" + ec.message() + ")";
    return false;
  }
  return true;
}
