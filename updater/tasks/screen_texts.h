#ifndef UPDATER_TASKS_SCREEN_TEXTS_H_
#define UPDATER_TASKS_SCREEN_TEXTS_H_

namespace updater::tasks {

// What the screens say, shared by the window's screens and the run without a window.
inline constexpr char kLoadingText[] = "Loading...";
inline constexpr char kFirewallQuestion[] =
    "Corvanta needs to create a firewall exception in order to run, would you like to continue?";
inline constexpr char kInstallQuestion[] = "Would you like to install Corvanta?";
inline constexpr char kNoChoiceTitle[] = "Oops...";
inline constexpr char kNoChoiceText[] =
    "Unable to find installation path, do you have write permissions to current folder?";
inline constexpr char kCheckingText[] = "Checking updates...";
// The update screen's message while another run of the launcher holds the install folder.
inline constexpr char kWaitingText[] = "Another launcher is updating Corvanta, please wait...";
inline constexpr char kDownloadingText[] = "Downloading updates, please wait...";
inline constexpr char kReadyText[] = "Everything is ready";
inline constexpr char kExitCaption[] = "Exit";
// Both questions above can be answered with these two words; a new wording has to keep that.
inline constexpr char kYesCaption[] = "Yes";
inline constexpr char kNoCaption[] = "No";

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SCREEN_TEXTS_H_
