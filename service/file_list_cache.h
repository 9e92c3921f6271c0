#ifndef SERVICE_FILE_LIST_CACHE_H_
#define SERVICE_FILE_LIST_CACHE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "service/release_catalog.h"

// The file list documents of the releases, each built once per release state and kept, with its
// gzip copy made once when a client first takes one. A release's documents are dropped when its
// state changes. Any thread; while one release's document is built, requests for that release
// wait for it (so a long list is built once, not once per waiting client), others do not.
class FileListCache {
 public:
  // Lists the release for a client of the given version; `cacheable` false keeps the result from
  // being kept (a folder that could not be watched).
  using Lister = std::function<bool(const std::string& client_version,
                                    ReleaseListing* listing,
                                    bool* cacheable,
                                    std::string* error)>;

  struct Document {
    std::shared_ptr<const std::string> bytes;
    bool gzip = false;
  };

  // The document of release `key` in state `state` for a client of `client_version`: the kept one
  // when the state is the same, else built with `lister`. Gzip-coded when `gzip` is asked for and
  // zlib could make it. False, with `lister`'s reason, when the release cannot be listed.
  bool document(const std::string& key,
                const std::string& state,
                const std::string& client_version,
                bool gzip,
                const Lister& lister,
                Document* document,
                std::string* error);

  // How many documents have been built and compressed since the start.
  struct Work {
    uint64_t built = 0;
    uint64_t compressed = 0;
  };
  Work workForTesting();

 private:
  // One release's documents in one state; a release has one for clients that must update and one
  // for clients that have its version.
  struct Slot {
    // Held while the slot is read, built or compressed; after the map's lock, never before it.
    std::mutex mutex;
    std::string state;
    bool version_known = false;
    std::optional<std::string> version;
    std::shared_ptr<const std::string> plain[2];
    std::shared_ptr<const std::string> gzip[2];
  };

  // Guards the map and `work_`, held only to find a slot or to count.
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Slot>> slots_;
  Work work_;
};

#endif  // SERVICE_FILE_LIST_CACHE_H_
