#ifndef UPDATER_STATE_UPDATE_LIST_H_
#define UPDATER_STATE_UPDATE_LIST_H_

#include <memory>
#include <string>
#include <vector>

#include "updater/state/packed_file_list.h"
#include "updater/state/update_file_record.h"

namespace updater::states {

// The service's answer to a version check: its "update_required" flag, the files in service
// order, and the URL of the release's signed metadata when the answer names one. A plain value.
struct UpdateList {
  bool updateRequired = false;
  std::vector<UpdateFileRecord> files;
  std::string signedMetadataUrl;
};

// The same answer as the service client reads it: the files packed as they arrive, with no work
// flags yet (each file needs a download until checked). A plain value; the list is shared.
struct PackedUpdateList {
  bool updateRequired = false;
  std::shared_ptr<const PackedFileList> files = std::make_shared<const PackedFileList>();
  std::string signedMetadataUrl;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_LIST_H_
