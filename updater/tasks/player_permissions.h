#ifndef UPDATER_TASKS_PLAYER_PERMISSIONS_H_
#define UPDATER_TASKS_PLAYER_PERMISSIONS_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// Whether the listed `filename` is the player of `installFolder` ("lib/Corvanta.exe", however
// spelt).
bool IsPlayerFile(const boost::filesystem::path& installFolder, const std::string& filename);

// Makes the player at `path` executable where the system has such a permission
// (platform::GrantExecutePermission). A failure is logged. Any thread.
void MakePlayerExecutable(const boost::filesystem::path& path);

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_PLAYER_PERMISSIONS_H_
