#ifndef TESTS_SUPPORT_ROAMING_FOLDER_OVERRIDE_WIN_H_
#define TESTS_SUPPORT_ROAMING_FOLDER_OVERRIDE_WIN_H_

#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

// Moves the user's roaming application-data folder for a test, as XDG_DATA_HOME does on Linux:
// the shell takes CSIDL_APPDATA (platform::RoamingAppDataFolder) from the user's registry, value
// "AppData" of HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders, and
// every later call reads it again, in this process and in any it starts. The registry is the
// user's, shared by every program of the Wine prefix: a test that makes one of these, or that
// reads the roaming folder, holds the tests' "roaming_folder" resource lock
// (tests/CMakeLists.txt). The test's thread.
class RoamingFolderOverride {
 public:
  // Sets the value to `folder` as it stands (not checked: a folder that does not exist, or a
  // file, is how a test takes the folder away). A test failure when the registry refuses.
  explicit RoamingFolderOverride(const boost::filesystem::path& folder);
  // Puts back the value as it was, of its own type, or removes it when there was none; the same
  // for the copy the shell writes of the folder it answered ("Shell Folders").
  ~RoamingFolderOverride();

  RoamingFolderOverride(const RoamingFolderOverride&) = delete;
  RoamingFolderOverride& operator=(const RoamingFolderOverride&) = delete;

  // A registry value as read: its type and its bytes.
  struct Value {
    unsigned long type = 0;
    std::string bytes;
  };

 private:
  std::optional<Value> userShellFolder_;
  std::optional<Value> shellFolder_;
};

#endif  // TESTS_SUPPORT_ROAMING_FOLDER_OVERRIDE_WIN_H_
