/*
 * Serves file list documents from one slot per release key, building a document on its first
 * request in a given state. A request finds its slot under the map's lock, then does the rest
 * under the slot's own lock. It picks the variant that fits the client's version, lists the
 * release if that variant is missing, and adds the gzip copy only when asked.
 */
#include "service/file_list_cache.h"

#include <utility>

#include "service/api_documents.h"
#include "service/gzip_encoding.h"

bool FileListCache::document(const std::string& key,
                             const std::string& state,
                             const std::string& client_version,
                             bool gzip,
                             const Lister& lister,
                             Document* document,
                             std::string* error) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<Slot>& found = slots_[key];
    if (!found)
      found = std::make_shared<Slot>();
    // The shared copy keeps the slot usable after the map's lock is released, so building one
    // release leaves the others free.
    slot = found;
  }
  std::lock_guard<std::mutex> lock(slot->mutex);
  if (slot->state != state) {
    // The documents of the state before are dropped before the new one is built: answers still
    // being sent keep theirs.
    slot->state = state;
    slot->version_known = false;
    slot->version.reset();
    for (int i = 0; i < 2; ++i) {
      slot->plain[i].reset();
      slot->gzip[i].reset();
    }
  }
  std::shared_ptr<const std::string>* plain = nullptr;
  if (slot->version_known) {
    // Index 1 is for clients that must update: version "1.4.0" against client "1.3.0" picks
    // plain[1], an equal version plain[0]. A listing without a version always picks 1.
    const bool update_required = !slot->version || *slot->version != client_version;
    plain = &slot->plain[update_required];
  }
  if (!plain || !*plain) {
    ReleaseListing listing;
    bool cacheable = true;
    if (!lister(client_version, &listing, &cacheable, error))
      return false;
    auto bytes = std::make_shared<const std::string>(UpdateListDocument(listing));
    {
      // Taken while the slot's lock is held, so nothing may wait for a slot's lock while holding
      // `mutex_`.
      std::lock_guard<std::mutex> count(mutex_);
      ++work_.built;
    }
    if (!cacheable) {
      // Nothing tells when this release changes: it is listed for every request, as it stands.
      slot->state.clear();
      document->bytes = std::move(bytes);
      document->gzip = false;
      return true;
    }
    slot->version_known = true;
    slot->version = std::move(listing.version);
    plain = &slot->plain[listing.update_required];
    *plain = std::move(bytes);
  }
  document->bytes = *plain;
  document->gzip = false;
  if (!gzip)
    return true;
  // The pointer difference is the variant's index, 0 or 1, so the gzip copy matches its plain
  // text.
  std::shared_ptr<const std::string>& compressed = slot->gzip[plain - slot->plain];
  if (!compressed) {
    std::string bytes;
    // On failure the plain document set above is the answer, and the next gzip request tries
    // again.
    if (!GzipCompress(**plain, &bytes))
      return true;
    compressed = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard<std::mutex> count(mutex_);
    ++work_.compressed;
  }
  document->bytes = compressed;
  document->gzip = true;
  return true;
}

FileListCache::Work FileListCache::workForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return work_;
}
