#ifndef UPDATER_TASKS_TEMPORARY_FILE_H_
#define UPDATER_TASKS_TEMPORARY_FILE_H_

#include <cstddef>
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// A new 10-character name from "0-9A-Za-z", drawn from the one generator of the process under its
// lock, so that two threads never draw the same sequence. Any thread.
std::string NextTemporaryName();

// The permission bits a new file gets unless asked otherwise: read and write for the owner, read
// for everyone else, before the umask applies.
inline constexpr unsigned kDefaultFilePermissions = 0644;
// The same for the player, which must be executable: 0755 before the umask.
inline constexpr unsigned kDefaultPlayerPermissions = 0755;

// Creates a file of a new name in `folder` and writes `bytes` into it; returns its path, or an
// empty path (with a warning record) when no file could be created or written. The file is
// created exclusively, never through a link: when anything already has the drawn name, another
// name is drawn. It is created with `permissions` (only the bits 0777 count) less the process's
// umask, so that no later change of mode is needed and the user's umask still holds. `nextName`
// defaults to NextTemporaryName. Any thread.
boost::filesystem::path WriteTemporaryFile(const boost::filesystem::path& folder,
                                           const void* bytes,
                                           size_t size,
                                           unsigned permissions = kDefaultFilePermissions,
                                           const std::function<std::string()>& nextName = {});

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_TEMPORARY_FILE_H_
