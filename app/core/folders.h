#ifndef APP_CORE_FOLDERS_H_
#define APP_CORE_FOLDERS_H_

#include <boost/filesystem/path.hpp>

// Where the program finds its own files. Keeps no state; any thread.

inline constexpr const char kLibFolderName[] = "lib";
inline constexpr const char kPlayerExecutableName[] = "Corvanta.exe";
inline constexpr const char kProductFolderName[] = "Corvanta";
inline constexpr const char kRoamingFolderName[] = "Roaming";

boost::filesystem::path GetExecutablePath();
boost::filesystem::path GetProgramFolder();
boost::filesystem::path GetLibFolder(const boost::filesystem::path& folder);
boost::filesystem::path GetPlayerPath(const boost::filesystem::path& folder);
// The user's application-data folder, or an empty path when there is none: callers treat an empty
// path as the absence of a per-user folder.
boost::filesystem::path GetRoamingFolder();

// Stores `size` bytes as the file at `path`, creating or truncating it. Logs a warning and returns
// false when the file cannot be opened or the bytes cannot all be written. Two threads must not
// write the same path at once.
bool writeFile(const boost::filesystem::path& path, const void* data, int size);

#endif  // APP_CORE_FOLDERS_H_
