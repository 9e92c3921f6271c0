#include "updater/state/packed_file_list.h"

#include <algorithm>

namespace updater::states {

namespace {

enum EntryFlag : uint8_t {
  kMayBeModified = 1,
  kMayBeRemoved = 2,
  kShouldBeRemoved = 4,
};

constexpr uint32_t kNoDelta = static_cast<uint32_t>(-1);

}  // namespace

PackedFileList::PackedFileList(const std::vector<UpdateFileRecord>& records) {
  size_t textSize = 0;
  for (const UpdateFileRecord& record : records) {
    textSize +=
        record.url.size() + record.filename.size() + record.md5.size() + record.accessMode.size();
  }
  text_.reserve(textSize);
  entries_.reserve(records.size());
  for (const UpdateFileRecord& record : records) {
    Entry entry{};
    entry.textOffset = text_.size();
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
    text_ += record.url;
    text_ += record.filename;
    text_ += record.md5;
    text_ += record.accessMode;
    entries_.push_back(entry);
  }

  byName_.resize(entries_.size());
  for (size_t i = 0; i < byName_.size(); ++i)
    byName_[i] = static_cast<uint32_t>(i);
  std::stable_sort(byName_.begin(), byName_.end(), [this](uint32_t a, uint32_t b) {
    return filenameOf(entries_[a]) < filenameOf(entries_[b]);
  });
}

std::string_view PackedFileList::filenameOf(const Entry& entry) const {
  return std::string_view(text_).substr(entry.textOffset + entry.urlLength, entry.filenameLength);
}

PackedFileEntry PackedFileList::operator[](size_t index) const {
  const Entry& entry = entries_[index];
  const std::string_view text(text_);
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

size_t PackedFileList::find(std::string_view filename) const {
  const auto found = std::lower_bound(byName_.begin(), byName_.end(), filename,
                                      [this](uint32_t position, std::string_view name) {
                                        return filenameOf(entries_[position]) < name;
                                      });
  if (found == byName_.end() || filenameOf(entries_[*found]) != filename)
    return kNotFound;
  return *found;
}

}  // namespace updater::states
