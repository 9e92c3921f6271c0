#ifndef UPDATER_STATE_UPDATE_FILE_RECORD_H_
#define UPDATER_STATE_UPDATE_FILE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>

namespace updater::states {

// One file of the service's file list. The first eight fields come from the service; done,
// needsDownload and needsRemove belong to the workflow. A plain value; no thread contract.
struct UpdateFileRecord {
  bool mayBeModified = false;
  bool mayBeRemoved = false;
  bool shouldBeRemoved = false;
  std::string url;
  // Relative to the install folder, "/" separated.
  std::string filename;
  // 32 lower-case hexadecimal digits, compared exactly.
  std::string md5;
  std::string accessMode;
  // The file's size in bytes, where the list gives it: only for what the update screen shows.
  std::optional<uint64_t> size;
  bool done = false;
  bool needsDownload = true;
  bool needsRemove = false;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_FILE_RECORD_H_
