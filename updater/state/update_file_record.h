#ifndef UPDATER_STATE_UPDATE_FILE_RECORD_H_
#define UPDATER_STATE_UPDATE_FILE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater::states {

// An object of the store the service may list beside a file: a compressed copy of it or a patch
// to it, with its length and SHA-256 (64 lower-case hexadecimal digits). A plain value.
struct DeltaObject {
  std::string url;
  uint64_t size = 0;
  std::string sha256;

  bool operator==(const DeltaObject&) const = default;
};

// A patch that turns the installed file whose MD5 is `fromMd5` into the listed file: one zstd
// frame decoded with that file as its prefix.
struct DeltaPatch {
  std::string fromMd5;
  DeltaObject object;

  bool operator==(const DeltaPatch&) const = default;
};

// What a list may offer of a file besides its URL; every member optional. A plain value.
struct FileDelta {
  // The file's size and SHA-256, when listed.
  std::optional<uint64_t> size;
  std::string sha256;
  std::optional<DeltaObject> compressed;
  std::vector<DeltaPatch> patches;

  bool empty() const { return !size && sha256.empty() && !compressed && patches.empty(); }
  // The patch that applies to an installed file of MD5 `md5` (empty: no file), or null.
  const DeltaPatch* patchFrom(std::string_view md5) const {
    for (const DeltaPatch& patch : patches) {
      if (!md5.empty() && patch.fromMd5 == md5)
        return &patch;
    }
    return nullptr;
  }
  // The bytes the file takes from the network by the first way it tries over an installed file of
  // MD5 `md5`: the patch that applies to it, else the compressed copy, else the file itself (its
  // listed size, when there is one).
  std::optional<uint64_t> firstWaySize(std::string_view md5) const {
    if (const DeltaPatch* patch = patchFrom(md5))
      return patch->object.size;
    if (compressed)
      return compressed->size;
    return size;
  }
  bool operator==(const FileDelta&) const = default;
};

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
  // The optional members of newer services ("size", "sha256", "compressed", "patches").
  FileDelta delta;
  bool done = false;
  bool needsDownload = true;
  bool needsRemove = false;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_FILE_RECORD_H_
