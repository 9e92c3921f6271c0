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

// The service's fields of a whole file list, packed: all texts in a few large blocks and 32 bytes
// per file (and the optional members of the files that have them) beside them, with an index by
// name. Lists of a million files thus cost little more than their texts, and grow without copying
// them. Immutable once made, so any number of threads read one list at once, without a lock, while
// it is shared.
class PackedFileList {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  PackedFileList() = default;
  // The service fields of `records`, in order; their work flags are not kept here.
  explicit PackedFileList(const std::vector<UpdateFileRecord>& records);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  PackedFileEntry operator[](size_t index) const;
  // The file at `index` as a record of its own, with the record's default work flags.
  UpdateFileRecord record(size_t index) const;
  // The position of the first file named exactly `filename`, or kNotFound. O(log n).
  size_t find(std::string_view filename) const;
  // Whether two files have exactly the same name. O(n).
  bool hasRepeatedName() const;

 private:
  friend class PackedFileListBuilder;

  struct Entry {
    // The block of text_ that holds the file's texts, one after the other, and where they start.
    uint32_t textBlock;
    uint32_t textOffset;
    uint32_t urlLength;
    uint32_t filenameLength;
    uint32_t md5Length;
    uint32_t accessModeLength;
    // Position in deltas_, or kNoDelta.
    uint32_t delta;
    uint8_t flags;
  };

  std::string_view filenameOf(const Entry& entry) const;
  // Appends one file; the index by name is made once, by indexByName.
  void append(const UpdateFileRecord& record);
  void indexByName();

  // Blocks of kTextBlockBytes, or of one file's texts when they are longer; a file's texts are
  // never split between blocks, and a block's text is never copied as the list grows.
  std::vector<std::string> text_;
  std::vector<Entry> entries_;
  // Only the files that have optional members take room here.
  std::vector<FileDelta> deltas_;
  // Positions in entries_ ordered by filename; among equal names the first listed comes first.
  std::vector<uint32_t> byName_;
};

// Makes a PackedFileList file by file, as a reader of the service's answer meets them. One thread.
class PackedFileListBuilder {
 public:
  // Appends the service fields of `record`; its work flags are not kept.
  void add(const UpdateFileRecord& record);
  size_t size() const { return list_.entries_.size(); }
  // The filename of the file added at `index`; valid until the next add.
  std::string_view filename(size_t index) const { return list_.filenameOf(list_.entries_[index]); }
  // About the bytes of memory the files added so far hold.
  uint64_t bytes() const { return bytes_; }
  // The list of the files added, in order, with its index by name; the builder is then empty.
  PackedFileList finish();

 private:
  PackedFileList list_;
  uint64_t bytes_ = 0;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_PACKED_FILE_LIST_H_
