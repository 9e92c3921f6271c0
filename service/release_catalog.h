#ifndef SERVICE_RELEASE_CATALOG_H_
#define SERVICE_RELEASE_CATALOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "release/release_metadata.h"
#include "service/file_digest_cache.h"
#include "service/folder_watch.h"

// One release the service serves: the folder <root>/<product>/<branch>, or, once the branch has
// been published into the store (<root>/.store, see service/release_store.h), the release the
// branch's history names first. A published branch is served from the store even where its
// folder is still there.
struct ReleaseLocation {
  std::string product;
  std::string branch;
  bool published = false;
};

// A store object that a file list names besides the file itself.
struct ListedObject {
  std::string url;
  uint64_t size = 0;
  std::string sha256;
};

struct ListedPatch {
  // The MD5 of the installed file the patch applies to.
  std::string from_md5;
  ListedObject object;
};

// One element of a release's file list, as the launcher reads it. The members after access_mode
// are filled for published releases only; a launcher that does not know them reads the others as
// before.
struct ReleaseFileEntry {
  std::string filename;
  std::string md5;
  std::string url;
  bool may_be_modified = false;
  bool may_be_removed = false;
  bool should_be_removed = false;
  std::string access_mode;
  std::optional<uint64_t> size;
  std::string sha256;
  // Shared, not held: most files have none, and a list may hold a million entries.
  std::shared_ptr<const ListedObject> compressed;
  std::vector<ListedPatch> patches;
};

struct ReleaseListing {
  bool update_required = true;
  // The release's version, when its release.json or metadata names one.
  std::optional<std::string> version;
  std::vector<ReleaseFileEntry> files;
  // The URL of the release's signed metadata (a store object); empty when it has none (a release
  // folder, or a branch published without a signing key).
  std::string signed_metadata_url;
};

// The releases below one root folder, read from disk on every call so that a release can be
// replaced while the service runs (the root itself stays the folder that was opened). Nothing
// outside a release is ever opened for a request: names are checked part by part, and every path
// is resolved by the kernel beneath the release folder (openat2 with RESOLVE_BENEATH), so that
// ".." and links may move about inside a release but never out of it, nor the release folder out
// of the root. Any thread.
class ReleaseCatalog {
 public:
  enum class Lookup { kFound, kUnknownProduct, kUnknownBranch };

  explicit ReleaseCatalog(const std::string& root);
  ~ReleaseCatalog();

  ReleaseCatalog(const ReleaseCatalog&) = delete;
  ReleaseCatalog& operator=(const ReleaseCatalog&) = delete;

  // False, with the reason, when the root cannot be opened or the kernel cannot resolve paths
  // beneath a folder (Linux before 5.6).
  bool ready(std::string* error) const;

  // The product as the launcher names it in a file list request: the product's folder name on the
  // "release" branch, and on any other branch the MD5 (lower-case hex) of the name followed by
  // "_corvanta".
  static std::string ProductKey(const std::string& product, const std::string& branch);

  Lookup findRelease(const std::string& product_key,
                     const std::string& branch,
                     ReleaseLocation* release) const;

  // Every regular file below the release (sorted by name, "release.json" left out), each with its
  // digest and its URL below `files_url`, then the names that release.json wants removed.
  // update_required is false only when release.json names a version equal to `client_version`.
  // A published release lists the files of its metadata the same way, each URL naming the file's
  // store object, with the file's size, SHA-256, compressed copy and patches besides.
  // False, with a reason for the operator in `error`, when the release cannot be read.
  // `watched`, when given, tells whether every folder read is now watched for changes (see
  // releaseState).
  bool listFiles(const ReleaseLocation& release,
                 const std::string& client_version,
                 const std::string& files_url,
                 ReleaseListing* listing,
                 std::string* error,
                 bool* watched = nullptr);

  // A text that stays the same as long as the release's listing does: for a published branch
  // the metadata digest its history names first, for a release folder a count of the changes
  // seen in every watched folder (the root, the product folders, and every folder a listing with
  // `watched` true has read): a change in any of them gives every release folder a new state.
  // Take it before the listing: a change made while the listing is read then gives another text
  // next time. False when the release cannot be read.
  bool releaseState(const ReleaseLocation& release, std::string* state);

  // Opens the file named by `parts` (decoded path parts below the release) for reading and gives
  // its size. -1 unless the product, the branch and every part are plain names and the path
  // leads, beneath the release folder, to a regular file. The caller owns the descriptor.
  int openFile(const ReleaseLocation& release,
               const std::vector<std::string>& parts,
               uint64_t* size) const;

  // Opens the store object `sha256` (IsSha256Hex) for reading and gives its size; -1 when there is
  // no such regular file. The caller owns the descriptor.
  int openStoreObject(const std::string& sha256, uint64_t* size) const;

  // The MD5 (lower-case hex) of a file that openFile() or openStoreObject() opened, kept with the
  // digests the listings computed. False when the file cannot be read.
  bool digestOfOpenFile(int fd, std::string* md5) { return digests_.digestOfOpenFile(fd, md5); }

  FileDigestCache& digestCacheForTesting() { return digests_; }

 private:
  Lookup locate(const std::string& product,
                const std::string& branch,
                ReleaseLocation* release) const;
  bool listFolder(const ReleaseLocation& release,
                  int release_fd,
                  const std::string& release_folder,
                  const std::string& client_version,
                  const std::string& files_url,
                  ReleaseListing* listing,
                  std::string* error,
                  bool* watched);
  bool listPublished(const ReleaseLocation& release,
                     const std::string& client_version,
                     const std::string& files_url,
                     ReleaseListing* listing,
                     std::string* error);
  // The metadata object `sha256`, checked against its name and parsed once: objects never change.
  std::shared_ptr<const ReleaseMetadata> loadMetadata(const std::string& sha256,
                                                      std::string* error);
  // A descriptor of the release folder (O_PATH), or -1.
  int openRelease(const ReleaseLocation& release) const;
  bool isPublished(const std::string& product, const std::string& branch) const;

  std::string root_;
  int root_fd_ = -1;
  FileDigestCache digests_;
  FolderWatch watch_;

  // The metadata of the releases listed lately, by digest; a few, as each branch lists one.
  std::mutex metadata_mutex_;
  std::map<std::string, std::shared_ptr<const ReleaseMetadata>> metadata_;
};

#endif  // SERVICE_RELEASE_CATALOG_H_
