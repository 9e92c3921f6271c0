#ifndef UPDATER_STATE_FOLDER_CHOICE_H_
#define UPDATER_STATE_FOLDER_CHOICE_H_

#include <cstdint>

#include <boost/filesystem/path.hpp>

namespace updater::states {

// A candidate install folder and what was found out about it. A plain value.
struct FolderChoice {
  // A path, not text: a Windows folder name need not have a UTF-8 form.
  boost::filesystem::path path;
  bool writable = false;
  bool readable = false;
  // The folder's "lib" subfolder exists.
  bool hasLib = false;
  int32_t priority = 0;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_FOLDER_CHOICE_H_
