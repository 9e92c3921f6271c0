/*
 * Answers what releases lie beneath one root folder, what files they consist of, and opens those
 * files for reading. A release is either a plain folder, product/branch, or a published branch
 * whose history and objects lie in the store folder. findRelease() turns a request's key into a
 * ReleaseLocation, whose `published` flag then decides in listFiles() and releaseState() which of
 * the two is read. Requests are resolved with OpenBeneath() from the root's descriptor, so ready()
 * has to succeed before the rest is of use. Folder listings share a digest cache and a folder
 * watch between calls, published ones a small mutex-guarded cache of parsed metadata.
 */
#include "service/release_catalog.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <boost/filesystem.hpp>

#include "release/store_layout.h"
#include "service/branch_history.h"
#include "release/content_digests.h"
#include "service/md5_digest.h"
#include "service/release_folder.h"
#include "service/release_manifest.h"
#include "service/service_log.h"
#include "service/url_codec.h"

namespace fs = boost::filesystem;

namespace {

// `fd` when it is open on a regular file, with the file's length in *size; otherwise -1, and `fd`
// (if open) is closed.
int RegularFileOrClosed(int fd, uint64_t* size) {
  // A failed open passes straight through, so callers hand over the result of OpenBeneath()
  // unchecked. On success the descriptor belongs to the caller; on -1, *size is left as it was.
  if (fd < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

constexpr const char kReleaseBranch[] = "release";
constexpr const char kProductKeySuffix[] = "_corvanta";
// Both limits are inclusive: a history of exactly 1048576 bytes is still read, one byte more is
// refused before any memory is set aside for it.
constexpr uint64_t kMaxHistoryBytes = 1 << 20;
constexpr uint64_t kMaxMetadataBytes = 1ull << 30;
constexpr size_t kMetadataCacheEntries = 16;

// One path component as a request may name it.
bool IsPlainName(const std::string& name) {
  // Refusing "/", "." and ".." keeps a name to one level of the path it is joined into. A NUL byte
  // would end the name early once it is passed on as a C string: "a\0b" would open "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A product folder's name: the store's folder is none.
bool IsProductName(const std::string& name) {
  return IsPlainName(name) && name != kStoreFolderName;
}

// Reads the regular file `relative` beneath `dir_fd` whole, when it has at most `limit` bytes.
bool ReadBeneath(int dir_fd, const std::string& relative, uint64_t limit, std::string* bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
  const int fd = OpenBeneath(dir_fd, relative, O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st {};
  bool read_all =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit;
  if (read_all) {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // pread() may return fewer bytes than asked for, so the loop goes on from `done`. A return of
    // 0 before the end means that the file has shrunk since fstat(), and the read fails; bytes
    // appended after fstat() are not read. An empty file skips the loop and succeeds with empty
    // `bytes`. After a failure `bytes` may be partly filled.
    while (read_all && done < bytes->size()) {
      const ssize_t got =
          ::pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR)
        continue;
      read_all = got > 0;
      if (got > 0)
        done += static_cast<size_t>(got);
    }
  }
  ::close(fd);
  return read_all;
}

}  // namespace

ReleaseCatalog::ReleaseCatalog(const std::string& root) : root_(root) {
  // A failure is not reported here but by ready(). An O_PATH descriptor serves as the start of
  // lookups and cannot be read, so findRelease() opens "." again to list the root.
  root_fd_ = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ReleaseCatalog::~ReleaseCatalog() {
  if (root_fd_ >= 0)
    ::close(root_fd_);
}

bool ReleaseCatalog::ready(std::string* error) const {
  if (root_fd_ < 0) {
    *error = "cannot open the releases folder " + root_;
    return false;
  }
  // Opening "." beneath the root takes the same route as every later lookup, so a kernel without
  // openat2 shows up here as ENOSYS and not as a series of unknown products.
  const int probe = OpenBeneath(root_fd_, ".", O_PATH | O_DIRECTORY);
  if (probe < 0) {
    *error = errno == ENOSYS ? "this kernel cannot resolve paths beneath a folder (openat2)"
                             : "cannot open the releases folder " + root_;
    return false;
  }
  ::close(probe);
  return true;
}

// The branch decides only which form the key has and is not part of it: product "app" has the key
// "app" for the branch "release" and the MD5 of "app_corvanta" for each other branch.
std::string ReleaseCatalog::ProductKey(const std::string& product, const std::string& branch) {
  return branch == kReleaseBranch ? product : Md5Hex(product + kProductKeySuffix);
}

// For the branch "release" the key is the product's name and is looked up directly. For others the
// digest cannot be turned back into a name, so each folder name is hashed until one matches, first
// in the root and then among the store's branches. The cost of a lookup therefore grows with the
// number of products.
ReleaseCatalog::Lookup ReleaseCatalog::findRelease(const std::string& product_key,
                                                   const std::string& branch,
                                                   ReleaseLocation* release) const {
  if (branch == kReleaseBranch)
    return locate(product_key, branch, release);
  // The key is a digest: find the product folder whose name gives it.
  boost::system::error_code ec;
  const int root_listing = OpenBeneath(root_fd_, ".", O_RDONLY | O_DIRECTORY);
  if (root_listing < 0)
    return Lookup::kUnknownProduct;
  // Listing through the descriptor's /proc entry reads the very folder that was opened, even if
  // its path has been renamed meanwhile. The descriptor has to stay open until the loop is done.
  const std::string root_path = "/proc/self/fd/" + std::to_string(root_listing);
  Lookup result = Lookup::kUnknownProduct;
  bool found = false;
  // With `ec` the iterator reports errors instead of throwing; an error ends the scan as if there
  // were no more names.
  for (fs::directory_iterator it(root_path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsProductName(name) && Md5Hex(name + kProductKeySuffix) == product_key) {
      result = locate(name, branch, release);
      // Kept apart from `result`, because a matching product may still give kUnknownBranch. That
      // answer is final: locate() has already looked for the branch in the store too.
      found = true;
      break;
    }
  }
  ::close(root_listing);
  if (found)
    return result;
  // A product that has only published branches has no folder of its own.
  const int branches =
      OpenBeneath(root_fd_, std::string(kStoreFolderName) + "/branches", O_RDONLY | O_DIRECTORY);
  if (branches < 0)
    return result;
  const std::string branches_path = "/proc/self/fd/" + std::to_string(branches);
  ec.clear();
  for (fs::directory_iterator it(branches_path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsProductName(name) && Md5Hex(name + kProductKeySuffix) == product_key) {
      result = locate(name, branch, release);
      break;
    }
  }
  ::close(branches);
  return result;
}

// O_PATH is enough for fstat(), so this tells only that the history exists as a regular file, not
// that it can be read or parsed.
bool ReleaseCatalog::isPublished(const std::string& product, const std::string& branch) const {
  const int fd = OpenBeneath(root_fd_, BranchHistoryPath(product, branch), O_PATH);
  if (fd < 0)
    return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// A published branch takes precedence over a folder of the same product and branch. `release` is
// filled in before the branch is looked up, so only kFound makes it usable.
ReleaseCatalog::Lookup ReleaseCatalog::locate(const std::string& product,
                                              const std::string& branch,
                                              ReleaseLocation* release) const {
  if (!IsProductName(product))
    return Lookup::kUnknownProduct;
  release->product = product;
  release->branch = branch;
  release->published = IsPlainName(branch) && isPublished(product, branch);
  if (release->published)
    return Lookup::kFound;
  const int product_fd = OpenBeneath(root_fd_, product, O_PATH | O_DIRECTORY);
  if (product_fd < 0) {
    // A product may exist only as a folder of published branches in the store. Looking there makes
    // a wrong branch of such a product kUnknownBranch and not kUnknownProduct.
    const int published_product = OpenBeneath(
        root_fd_, std::string(kStoreFolderName) + "/branches/" + product, O_PATH | O_DIRECTORY);
    if (published_product < 0)
      return Lookup::kUnknownProduct;
    ::close(published_product);
    return Lookup::kUnknownBranch;
  }
  ::close(product_fd);
  const int release_fd = IsPlainName(branch) ? openRelease(*release) : -1;
  if (release_fd < 0)
    return Lookup::kUnknownBranch;
  ::close(release_fd);
  return Lookup::kFound;
}

// The names are joined unchecked, so callers check them first, as locate() and openFile() do. The
// caller closes the descriptor.
int ReleaseCatalog::openRelease(const ReleaseLocation& release) const {
  return OpenBeneath(root_fd_, release.product + "/" + release.branch, O_PATH | O_DIRECTORY);
}

bool ReleaseCatalog::listFiles(const ReleaseLocation& release,
                               const std::string& client_version,
                               const std::string& files_url,
                               ReleaseListing* listing,
                               std::string* error,
                               bool* watched) {
  // Callers that do not care pass null; the local variable then takes the writes, and listFolder()
  // can use the pointer without checking it. For a published release the value stays true, since
  // releaseState() reads its history anew and needs no watch.
  bool all_watched = true;
  if (!watched)
    watched = &all_watched;
  *watched = true;
  if (release.published)
    return listPublished(release, client_version, files_url, listing, error);
  const int release_fd = openRelease(release);
  if (release_fd < 0) {
    *error = release.product + "/" + release.branch + ": cannot be opened";
    return false;
  }
  // The release folder's real path: the walk below and the digest cache go by it.
  const std::string release_folder = RealPath("/proc/self/fd/" + std::to_string(release_fd));
  const bool listed =
      !release_folder.empty() && listFolder(release, release_fd, release_folder, client_version,
                                            files_url, listing, error, watched);
  ::close(release_fd);
  return listed;
}

// Reads the manifest, walks the folder, then makes one entry for each file found and one for each
// name to be removed. A folder that cannot be watched does not fail the listing; it only sets
// *watched to false.
bool ReleaseCatalog::listFolder(const ReleaseLocation& release,
                                int release_fd,
                                const std::string& release_folder,
                                const std::string& client_version,
                                const std::string& files_url,
                                ReleaseListing* listing,
                                std::string* error,
                                bool* watched) {
  // Watched before it is read, so that a change from here on is noticed.
  *watched = watch_.add(release_folder);
  ReleaseManifest manifest;
  if (!LoadReleaseManifest(release_folder, &manifest, error))
    return false;
  // Versions are compared for equality, not order: a client at 2.1 is told to update to a release
  // 2.0. A manifest without a version always asks for an update.
  listing->update_required = !manifest.version || *manifest.version != client_version;
  listing->version = manifest.version;
  listing->files.clear();

  // (name below the release, real path to read) of every file to list; the real path is empty
  // for a regular file, release_folder/name: a long list holds many, and it would repeat it.
  std::vector<std::pair<std::string, std::string>> found;
  std::vector<ReleaseFolderFile> files;
  // A folder is watched before the walk goes into it.
  const auto watch = [this, watched](const std::string& path) {
    if (!watch_.add(path))
      *watched = false;
  };
  if (!ListReleaseFolderFiles(release_folder, release_fd, watch, &files, error))
    return false;
  for (ReleaseFolderFile& file : files) {
    if (!IsPlainRelativeName(file.name)) {
      ServiceLog("release " + release_folder + ": left out the unusable file name " + file.name);
      continue;
    }
    // A name marked for removal is left out even if the file is still in the folder; it gets a
    // removal entry further down, so it is not listed both ways.
    if (manifest.should_be_removed.count(file.name) == 0)
      found.emplace_back(std::move(file.name), std::move(file.linked));
  }
  // The binary search at the end depends on this order, so `found` must not be changed after it.
  std::sort(found.begin(), found.end());

  const std::string base =
      files_url + "/" + PercentEncode(release.product) + "/" + PercentEncode(release.branch) + "/";
  // The real paths of the links; the regular files are found by their names in `found`.
  std::set<std::string> linked_paths;
  // With the trailing slash, cutting the prefix off a path leaves exactly the name that `found`
  // holds.
  const std::string prefix = release_folder + "/";
  listing->files.reserve(found.size() + manifest.should_be_removed.size());
  for (const auto& [name, linked] : found) {
    ReleaseFileEntry entry;
    entry.filename = name;
    const std::string real = linked.empty() ? prefix + name : linked;
    // One unreadable file fails the whole listing, so a client is not given a list that silently
    // lacks a file.
    if (!digests_.digest(real, &entry.md5)) {
      *error = real + ": cannot be read";
      return false;
    }
    if (!linked.empty())
      linked_paths.insert(linked);
    entry.url = base + PercentEncodePath(name);
    entry.may_be_modified = manifest.may_be_modified.count(name) > 0;
    entry.may_be_removed = manifest.may_be_removed.count(name) > 0;
    const auto mode = manifest.access_modes.find(name);
    if (mode != manifest.access_modes.end())
      entry.access_mode = mode->second;
    listing->files.push_back(std::move(entry));
  }
  // These entries have neither digest nor URL, as there is nothing to download.
  for (const std::string& name : manifest.should_be_removed) {
    ReleaseFileEntry entry;
    entry.filename = name;
    entry.should_be_removed = true;
    entry.may_be_modified = manifest.may_be_modified.count(name) > 0;
    entry.may_be_removed = manifest.may_be_removed.count(name) > 0;
    listing->files.push_back(std::move(entry));
  }
  // Tells the digest cache which paths this listing still uses, so that digests of files that are
  // gone do not pile up. With the prefix "/r/app/beta/", the path "/r/app/beta/bin/x" becomes the
  // key ("bin/x", ""), which matches only a regular file, because a link's pair has its target as
  // second part. Link targets are found through linked_paths.
  digests_.retainOnly(prefix, [&](const std::string& path) {
    if (linked_paths.count(path) > 0)
      return true;
    const std::pair<std::string, std::string> key(path.substr(prefix.size()), std::string());
    return std::binary_search(found.begin(), found.end(), key);
  });
  return true;
}

// Takes sizes and digests from the metadata written at publishing, so no release file is opened or
// hashed here. The first release in the history is the one being served.
bool ReleaseCatalog::listPublished(const ReleaseLocation& release,
                                   const std::string& client_version,
                                   const std::string& files_url,
                                   ReleaseListing* listing,
                                   std::string* error) {
  const std::string history_path = BranchHistoryPath(release.product, release.branch);
  std::string text;
  BranchHistory history;
  std::string reason;
  if (!ReadBeneath(root_fd_, history_path, kMaxHistoryBytes, &text)) {
    *error = history_path + ": cannot be read";
    return false;
  }
  if (!ParseBranchHistory(text, &history, &reason)) {
    *error = history_path + ": " + reason;
    return false;
  }
  const std::shared_ptr<const ReleaseMetadata> metadata =
      loadMetadata(history.releases.front().metadata, error);
  if (!metadata)
    return false;

  listing->update_required = metadata->version != client_version;
  listing->version = metadata->version;
  listing->signed_metadata_url.clear();
  if (!history.releases.front().signed_metadata.empty())
    listing->signed_metadata_url =
        StoreObjectUrl(files_url, history.releases.front().signed_metadata);
  listing->files.clear();
  listing->files.reserve(metadata->files.size() + metadata->removed.size());
  auto listed = [&](const StoredObject& object) {
    return ListedObject{StoreObjectUrl(files_url, object.sha256), object.size, object.sha256};
  };
  for (const ReleaseFile& file : metadata->files) {
    ReleaseFileEntry entry;
    entry.filename = file.name;
    entry.md5 = file.md5;
    entry.url = StoreObjectUrl(files_url, file.sha256);
    entry.may_be_modified = file.may_be_modified;
    entry.may_be_removed = file.may_be_removed;
    entry.access_mode = file.access_mode;
    entry.size = file.size;
    entry.sha256 = file.sha256;
    if (file.compressed)
      entry.compressed = std::make_shared<const ListedObject>(listed(*file.compressed));
    // Each patch carries the MD5 of the file it starts from, by which a client holding that
    // content can pick it.
    for (const FilePatch& patch : file.patches)
      entry.patches.push_back(ListedPatch{patch.from_md5, listed(patch.object)});
    listing->files.push_back(std::move(entry));
  }
  for (const RemovedFile& file : metadata->removed) {
    ReleaseFileEntry entry;
    entry.filename = file.name;
    entry.should_be_removed = true;
    entry.may_be_modified = file.may_be_modified;
    entry.may_be_removed = file.may_be_removed;
    listing->files.push_back(std::move(entry));
  }
  return true;
}

// Gives a string to compare with an earlier one: as long as it is equal, a listing made then still
// holds. False means that no such statement can be made. The words "store" and "folder" keep the
// two kinds apart when a branch changes from one to the other.
bool ReleaseCatalog::releaseState(const ReleaseLocation& release, std::string* state) {
  if (release.published) {
    std::string text;
    BranchHistory history;
    std::string reason;
    if (!ReadBeneath(root_fd_, BranchHistoryPath(release.product, release.branch), kMaxHistoryBytes,
                     &text) ||
        !ParseBranchHistory(text, &history, &reason)) {
      return false;
    }
    // A release signed again lists another signed metadata with the same files.
    *state = "store " + history.releases.front().metadata + " " +
             history.releases.front().signed_metadata;
    return true;
  }
  // The root and the product folder hold the names that lead to the release folder (which may be
  // a link): replacing the release folder, or a link, changes them.
  if (!watch_.add(root_) || !watch_.add(root_ + "/" + release.product))
    return false;
  *state = "folder " + std::to_string(watch_.generation());
  // The generation is one number for the whole watch and not for this release alone, so a change
  // in another watched folder can alter this state as well.
  return true;
}

// The lock is held only around the cache, not while reading and parsing, so a large file does not
// hold up other threads. Two threads may thus load the same metadata at once; emplace() keeps the
// first, and both return equal content.
std::shared_ptr<const ReleaseMetadata> ReleaseCatalog::loadMetadata(const std::string& sha256,
                                                                    std::string* error) {
  {
    std::lock_guard<std::mutex> lock(metadata_mutex_);
    const auto found = metadata_.find(sha256);
    if (found != metadata_.end())
      return found->second;
  }
  const std::string path = std::string(kStoreFolderName) + "/" + StoreObjectPath(sha256);
  std::string bytes;
  if (!ReadBeneath(root_fd_, path, kMaxMetadataBytes, &bytes)) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  // An object's name is the SHA-256 of its content, so damaged or exchanged content is noticed
  // before it is parsed. Cached metadata is not hashed again.
  if (Sha256Hex(bytes) != sha256) {
    *error = path + ": its content does not match its name";
    return nullptr;
  }
  auto metadata = std::make_shared<ReleaseMetadata>();
  std::string reason;
  if (!ParseReleaseMetadata(bytes, metadata.get(), &reason)) {
    *error = path + ": " + reason;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(metadata_mutex_);
  // The seventeenth distinct release empties the cache instead of picking one entry to drop.
  // Callers still working with an entry keep it alive through their shared_ptr.
  if (metadata_.size() >= kMetadataCacheEntries)
    metadata_.clear();
  metadata_.emplace(sha256, metadata);
  return metadata;
}

int ReleaseCatalog::openStoreObject(const std::string& sha256, uint64_t* size) const {
  // The digest becomes part of a path, so anything not in the form of a SHA-256 is refused before
  // the path is built.
  if (!IsSha256Hex(sha256))
    return -1;
  const int fd =
      OpenBeneath(root_fd_, std::string(kStoreFolderName) + "/" + StoreObjectPath(sha256),
                  O_RDONLY | O_NONBLOCK);
  return RegularFileOrClosed(fd, size);
}

// Opens a file of a folder release; published files are reached by digest through
// openStoreObject(). The caller owns the descriptor returned.
int ReleaseCatalog::openFile(const ReleaseLocation& release,
                             const std::vector<std::string>& parts,
                             uint64_t* size) const {
  if (parts.empty() || !IsProductName(release.product) || !IsPlainName(release.branch))
    return -1;
  // The manifest is refused only at the top of the release, where it is read from. Since "." and
  // ".." are refused below, it cannot be named by a detour such as "./" before its name.
  if (parts.size() == 1 && parts[0] == ReleaseManifest::kFileName)
    return -1;
  std::string joined;
  for (const std::string& part : parts) {
    if (!IsPlainName(part))
      return -1;
    joined += joined.empty() ? part : "/" + part;
  }
  const int release_fd = openRelease(release);
  if (release_fd < 0)
    return -1;
  // O_NONBLOCK: a FIFO must not hold the thread; it is refused below like anything irregular.
  const int fd = OpenBeneath(release_fd, joined, O_RDONLY | O_NONBLOCK);
  ::close(release_fd);
  return RegularFileOrClosed(fd, size);
}
