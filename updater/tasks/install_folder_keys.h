#ifndef UPDATER_TASKS_INSTALL_FOLDER_KEYS_H_
#define UPDATER_TASKS_INSTALL_FOLDER_KEYS_H_

namespace updater::tasks {

// The two candidate install folders: beside the program, and the per-user data folder.
inline constexpr char kPortableKey[] = "portable";
inline constexpr char kUserInstallKey[] = "user_install";

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_INSTALL_FOLDER_KEYS_H_
