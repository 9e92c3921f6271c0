#ifndef UPDATER_TASKS_WORKFLOW_MESSAGES_H_
#define UPDATER_TASKS_WORKFLOW_MESSAGES_H_

namespace updater::tasks {

// The two messages the workflow puts on the error screen.
inline constexpr char kCheckUpdatesFailedMessage[] =
    "Failed to check updates, are you connected to the Internet?";
inline constexpr char kUpdateFilesFailedMessage[] =
    "Failed to update files, please check folder permissions and internet connection";

// What the update service calls the player.
inline constexpr char kPlayerProduct[] = "player-win";
// The branch used when none was given.
inline constexpr char kReleaseBranch[] = "release";

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_WORKFLOW_MESSAGES_H_
