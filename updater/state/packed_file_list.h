#ifndef UPDATER_STATE_PACKED_FILE_LIST_H_
#define UPDATER_STATE_PACKED_FILE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/state/update_file_record.h"

namespace updater::states {

// The service's fields of one listed file, as views into the PackedFileList that holds them: valid
// while that list lives.
struct PackedFileEntry {
  bool mayBeModified = false;
  bool mayBeRemoved = false;
  bool shouldBeRemoved = false;
  std::string_view url;
  std::string_view filename;
  std::string_view md5;
  std::string_view accessMode;
  // The optional members, or null when the list gave none for this file.
  const FileDelta* delta = nullptr;
};

// The service's fields of a whole file list, packed: all texts in one buffer and 32 bytes per file
// (and the optional members of the files that have them) beside them, with an index by name. Lists
// of hundreds of thousands of files thus cost little more than their texts. Immutable once made, so
// any number of threads read one list at once, without a lock, while it is shared.
class PackedFileList {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  PackedFileList() = default;
  // The service fields of `records`, in order; their work flags are not kept here.
  explicit PackedFileList(const std::vector<UpdateFileRecord>& records);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  PackedFileEntry operator[](size_t index) const;
  // The position of the first file named exactly `filename`, or kNotFound. O(log n).
  size_t find(std::string_view filename) const;

 private:
  struct Entry {
    uint64_t textOffset;
    uint32_t urlLength;
    uint32_t filenameLength;
    uint32_t md5Length;
    uint32_t accessModeLength;
    // Position in deltas_, or kNoDelta.
    uint32_t delta;
    uint8_t flags;
  };

  std::string_view filenameOf(const Entry& entry) const;

  std::string text_;
  std::vector<Entry> entries_;
  // Only the files that have optional members take room here.
  std::vector<FileDelta> deltas_;
  // Positions in entries_ ordered by filename; among equal names the first listed comes first.
  std::vector<uint32_t> byName_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_PACKED_FILE_LIST_H_
