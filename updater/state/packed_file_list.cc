/*
 * Packs the text fields of many file records into large blocks and hands them back as views cut
 * out by stored lengths. Each record goes through append, which writes its texts in the order url,
 * filename, md5, accessMode; filenameOf and operator[] depend on that same order to find them
 * again. indexByName has to run after the last append, because find and hasRepeatedName read
 * byName_ and append leaves it alone. The constructor and the builder's finish both follow this
 * sequence.
 */
#include "updater/state/packed_file_list.h"

#include <algorithm>
#include <utility>

namespace updater::states {

namespace {

// Separate bits, so that one byte of an Entry holds all three: a file that may be modified and
// should be removed has 1 + 4 = 5.
enum EntryFlag : uint8_t {
  kMayBeModified = 1,
  kMayBeRemoved = 2,
  kShouldBeRemoved = 4,
};

constexpr uint32_t kNoDelta = static_cast<uint32_t>(-1);
// Large enough that a list of a million files has a few hundred blocks, small enough that the last
// block's unused room does not count.
constexpr size_t kTextBlockBytes = 1 << 20;

}  // namespace

PackedFileList::PackedFileList(const std::vector<UpdateFileRecord>& records) {
  entries_.reserve(records.size());
  for (const UpdateFileRecord& record : records)
    append(record);
  indexByName();
}

void PackedFileListBuilder::add(const UpdateFileRecord& record) {
  list_.append(record);
  // Counts text lengths, not the room the blocks reserve: texts of 60, 10, 32 and 2 bytes without
  // optional members add 104 to the 32 of the Entry, so 136.
  bytes_ += sizeof(PackedFileList::Entry) + record.url.size() + record.filename.size() +
            record.md5.size() + record.accessMode.size();
  if (!record.delta.empty()) {
    bytes_ += sizeof(FileDelta) + record.delta.sha256.size() +
              record.delta.patches.size() * sizeof(DeltaPatch);
    if (record.delta.compressed)
      bytes_ += record.delta.compressed->url.size() + record.delta.compressed->sha256.size();
    for (const DeltaPatch& patch : record.delta.patches)
      bytes_ += patch.fromMd5.size() + patch.object.url.size() + patch.object.sha256.size();
  }
}

PackedFileList PackedFileListBuilder::finish() {
  // add leaves the index untouched, so it is made here, before the list is handed out.
  list_.indexByName();
  PackedFileList list = std::move(list_);
  list_ = PackedFileList();
  bytes_ = 0;
  return list;
}

void PackedFileList::append(const UpdateFileRecord& record) {
  const size_t length =
      record.url.size() + record.filename.size() + record.md5.size() + record.accessMode.size();
  // Text goes only into capacity already reserved, so a block never reallocates and views into it
  // stay valid. With 50 bytes left and texts of 120, a new block is opened and the 50 stay unused.
  if (text_.empty() || text_.back().capacity() - text_.back().size() < length) {
    text_.emplace_back();
    text_.back().reserve(std::max(kTextBlockBytes, length));
  }
  std::string& block = text_.back();
  Entry entry{};
  entry.textBlock = static_cast<uint32_t>(text_.size() - 1);
  // Read before the texts are appended, so it is where the url will start.
  entry.textOffset = static_cast<uint32_t>(block.size());
  entry.urlLength = static_cast<uint32_t>(record.url.size());
  entry.filenameLength = static_cast<uint32_t>(record.filename.size());
  entry.md5Length = static_cast<uint32_t>(record.md5.size());
  entry.accessModeLength = static_cast<uint32_t>(record.accessMode.size());
  entry.delta = kNoDelta;
  if (!record.delta.empty()) {
    entry.delta = static_cast<uint32_t>(deltas_.size());
    deltas_.push_back(record.delta);
  }
  entry.flags = static_cast<uint8_t>((record.mayBeModified ? kMayBeModified : 0) |
                                     (record.mayBeRemoved ? kMayBeRemoved : 0) |
                                     (record.shouldBeRemoved ? kShouldBeRemoved : 0));
  block += record.url;
  block += record.filename;
  block += record.md5;
  block += record.accessMode;
  entries_.push_back(entry);
}

void PackedFileList::indexByName() {
  byName_.resize(entries_.size());
  bool sorted = true;
  for (size_t i = 0; i < byName_.size(); ++i) {
    byName_[i] = static_cast<uint32_t>(i);
    // Each name is compared with the one before it. Equal neighbours still count as sorted: a, b,
    // b keeps the index 0, 1, 2, while b, a must be sorted to 1, 0.
    sorted = sorted && (i == 0 || !(filenameOf(entries_[i]) < filenameOf(entries_[i - 1])));
  }
  // A service lists its files in name order, as a folder walk gives them: then there is nothing
  // to sort.
  if (sorted)
    return;
  // Stability keeps equal names in list order, which find needs to return the first listed one.
  std::stable_sort(byName_.begin(), byName_.end(), [this](uint32_t a, uint32_t b) {
    return filenameOf(entries_[a]) < filenameOf(entries_[b]);
  });
}

std::string_view PackedFileList::filenameOf(const Entry& entry) const {
  // The filename follows the url: with offset 100 and a url of 30 bytes it starts at 130.
  return std::string_view(text_[entry.textBlock])
      .substr(entry.textOffset + entry.urlLength, entry.filenameLength);
}

PackedFileEntry PackedFileList::operator[](size_t index) const {
  const Entry& entry = entries_[index];
  const std::string_view text(text_[entry.textBlock]);
  size_t offset = entry.textOffset;
  PackedFileEntry view;
  view.mayBeModified = (entry.flags & kMayBeModified) != 0;
  view.mayBeRemoved = (entry.flags & kMayBeRemoved) != 0;
  view.shouldBeRemoved = (entry.flags & kShouldBeRemoved) != 0;
  view.url = text.substr(offset, entry.urlLength);
  offset += entry.urlLength;
  view.filename = text.substr(offset, entry.filenameLength);
  offset += entry.filenameLength;
  view.md5 = text.substr(offset, entry.md5Length);
  offset += entry.md5Length;
  view.accessMode = text.substr(offset, entry.accessModeLength);
  if (entry.delta != kNoDelta)
    view.delta = &deltas_[entry.delta];
  return view;
}

UpdateFileRecord PackedFileList::record(size_t index) const {
  const PackedFileEntry entry = (*this)[index];
  UpdateFileRecord record;
  record.mayBeModified = entry.mayBeModified;
  record.mayBeRemoved = entry.mayBeRemoved;
  record.shouldBeRemoved = entry.shouldBeRemoved;
  record.url = entry.url;
  record.filename = entry.filename;
  record.md5 = entry.md5;
  record.accessMode = entry.accessMode;
  if (entry.delta)
    record.delta = *entry.delta;
  return record;
}

bool PackedFileList::hasRepeatedName() const {
  for (size_t i = 1; i < byName_.size(); ++i) {
    // Equal names are adjacent in name order, so comparing neighbours finds every repeat.
    if (filenameOf(entries_[byName_[i - 1]]) == filenameOf(entries_[byName_[i]]))
      return true;
  }
  return false;
}

size_t PackedFileList::find(std::string_view filename) const {
  const auto found = std::lower_bound(byName_.begin(), byName_.end(), filename,
                                      [this](uint32_t position, std::string_view name) {
                                        return filenameOf(entries_[position]) < name;
                                      });
  // The search stops at the first name not less than the wanted one, which may be a later name or
  // the end; the end is tested first because it cannot be dereferenced.
  if (found == byName_.end() || filenameOf(entries_[*found]) != filename)
    return kNotFound;
  return *found;
}

}  // namespace updater::states
