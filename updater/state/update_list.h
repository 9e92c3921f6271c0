#ifndef UPDATER_STATE_UPDATE_LIST_H_
#define UPDATER_STATE_UPDATE_LIST_H_

#include <vector>

#include "updater/state/update_file_record.h"

namespace updater::states {

// The service's answer to a version check: its "update_required" flag and the files in service
// order. A plain value.
struct UpdateList {
  bool updateRequired = false;
  std::vector<UpdateFileRecord> files;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_LIST_H_
