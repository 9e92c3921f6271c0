/*
 * Keeps published releases on disk as objects filed by SHA-256, one history file per branch, and
 * small recipe files that lead to an object or record that there is none. A run calls open, then
 * lockBranch, which takes the locks and makes the run folder that every temporary file goes into.
 * Objects and recipes are written there first and then linked or renamed into place, and
 * switchBranch makes the new history visible last. finishAndCollectGarbage ends the run and, if no
 * other run holds the store, removes what no history leads to. The two lock descriptors and
 * run_folder_ carry this state between the calls, and the destructor releases what is left.
 */
#include "service/release_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <boost/filesystem.hpp>

#include "release/release_metadata.h"
#include "release/store_layout.h"

namespace fs = boost::filesystem;

namespace {

// Metadata of a release of a few hundred thousand files stays well below this.
constexpr uint64_t kMaxMetadataBytes = 1ull << 30;
constexpr uint64_t kMaxHistoryBytes = 1 << 20;

// Reads errno, so it must be called before another system call can change it.
std::string Reason() {
  return std::strerror(errno);
}

bool ReadWholeFile(const std::string& path,
                   uint64_t limit,
                   std::string* bytes,
                   std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = path + ": cannot be read";
    return false;
  }
  *bytes = text.str();
  if (bytes->size() > limit) {
    *error = path + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

// Writes `bytes` to a new file at `path` and flushes it to the disk.
bool WriteDurably(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = path + ": " + Reason();
    return false;
  }
  size_t done = 0;
  // A write may take only part of the bytes. If 4,096 of 10,000 are taken, `done` becomes 4,096
  // and the next round offers the other 5,904.
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0) {
      *error = path + ": " + Reason();
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(written);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) {
    *error = path + ": " + Reason();
    return false;
  }
  return true;
}

// Flushing a file does not flush the folder entry that names it; a rename needs this to last
// through a crash.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// The file's content does not matter, only the lock on it. Lock files must stay in place: if one
// were deleted while held, the next run would make and lock a new file, and both would believe
// they had the lock.
int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

// A signal during a waiting lock is not a failure. On false errno is still that of flock, which
// lockBranch needs to tell a busy branch from an error.
bool Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// One line that ParseRecipe reads back: the digest or "none", a space, the size and a newline. A
// recipe without an object and with size 12 gives "none 12".
std::string RecipeText(const ReleaseStore::Recipe& recipe) {
  return (recipe.sha256 ? *recipe.sha256 : std::string("none")) + " " +
         std::to_string(recipe.size) + "\n";
}

bool ParseRecipe(const std::string& text, ReleaseStore::Recipe* recipe) {
  const size_t space = text.find(' ');
  // The newline test also keeps the length below from wrapping: with a newline last, the space is
  // at most the second last character. For "none 0" and its newline the text has 7 characters and
  // the space is at 4, so the size takes 7 - 4 - 2 = 1 character.
  if (space == std::string::npos || text.empty() || text.back() != '\n')
    return false;
  const std::string name = text.substr(0, space);
  const std::string size = text.substr(space + 1, text.size() - space - 2);
  char* end = nullptr;
  // strtoull reports a number too large for its type only through errno and does not clear an old
  // value.
  errno = 0;
  const unsigned long long value = std::strtoull(size.c_str(), &end, 10);
  if (size.empty() || errno != 0 || *end != '\0')
    return false;
  recipe->size = value;
  if (name == "none") {
    recipe->sha256.reset();
    return true;
  }
  if (!IsSha256Hex(name))
    return false;
  recipe->sha256 = name;
  return true;
}

}  // namespace

// Other methods get the releases folder back as the parent of store_, so kStoreFolderName must
// stay a single path part.
ReleaseStore::ReleaseStore(std::string releases)
    : store_(std::move(releases) + "/" + kStoreFolderName) {}

ReleaseStore::~ReleaseStore() {
  // The run folder goes while the shared lock is still held, so that another run's collection
  // cannot be emptying tmp/ at the same time. run_folder_ is empty if none was made or
  // finishAndCollectGarbage has removed it.
  if (!run_folder_.empty()) {
    boost::system::error_code ignored;
    fs::remove_all(run_folder_, ignored);
  }
  if (store_lock_fd_ >= 0)
    ::close(store_lock_fd_);
  // Closing the descriptor gives up its lock. The branch lock goes last, so the next publish of
  // this branch cannot begin before this run has cleaned up.
  if (branch_lock_fd_ >= 0)
    ::close(branch_lock_fd_);
}

bool ReleaseStore::open(std::string* error) {
  boost::system::error_code ec;
  const fs::path releases = fs::path(store_).parent_path();
  // The releases folder must exist already; only the store's own folders are made, and those
  // already there are left as they are.
  if (!fs::is_directory(releases, ec)) {
    *error = "the releases folder " + releases.string() + " does not exist";
    return false;
  }
  for (const char* folder : {"objects", "branches", "recipes", "locks", "tmp"}) {
    fs::create_directories(fs::path(store_) / folder, ec);
    if (ec) {
      *error = "cannot make " + (fs::path(store_) / folder).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Call it once per store object, after open(), which makes the tmp folder used here. The branch
// lock does not wait, so a second publish of the same branch gets kBusy at once, while publishes
// of other branches run side by side under the shared store lock. After a failure the descriptors
// stay in the members, and the destructor closes them.
ReleaseStore::Lock ReleaseStore::lockBranch(const std::string& product,
                                            const std::string& branch,
                                            std::string* error) {
  boost::system::error_code ec;
  const fs::path folder = fs::path(store_) / "locks" / product;
  fs::create_directories(folder, ec);
  branch_lock_fd_ = OpenLockFile((folder / (branch + ".lock")).string());
  if (branch_lock_fd_ < 0) {
    *error = "cannot open the lock of " + product + "/" + branch + ": " + Reason();
    return Lock::kFailed;
  }
  if (!Flock(branch_lock_fd_, LOCK_EX | LOCK_NB)) {
    if (errno == EWOULDBLOCK) {
      *error = "another publish of " + product + "/" + branch + " is running";
      return Lock::kBusy;
    }
    *error = "cannot lock " + product + "/" + branch + ": " + Reason();
    return Lock::kFailed;
  }
  store_lock_fd_ = OpenLockFile(store_ + "/lock");
  // This lock waits, as the only holder that can block a shared lock is a collection, which holds
  // it exclusively for its own duration.
  if (store_lock_fd_ < 0 || !Flock(store_lock_fd_, LOCK_SH)) {
    *error = "cannot lock the store " + store_ + ": " + Reason();
    return Lock::kFailed;
  }
  // Only under the shared lock: a removal of unused objects empties tmp/.
  std::string pattern = store_ + "/tmp/run-XXXXXX";
  // mkdtemp replaces the six X in `pattern` with the name it chose, so each run has a folder of
  // its own.
  if (!::mkdtemp(pattern.data())) {
    *error = "cannot make a folder under " + store_ + "/tmp: " + Reason();
    return Lock::kFailed;
  }
  run_folder_ = pattern;
  return Lock::kTaken;
}

// Good only between a lockBranch that gave kTaken and finishAndCollectGarbage, while run_folder_
// is set. The same name gives the same path, so a file must be moved or finished with before its
// name is used again.
std::string ReleaseStore::tempPath(const std::string& name) const {
  return run_folder_ + "/" + name;
}

std::string ReleaseStore::objectPath(const std::string& sha256) const {
  return store_ + "/" + StoreObjectPath(sha256);
}

// A file of another size under the right name counts as absent. The content is not hashed here.
bool ReleaseStore::hasObject(const std::string& sha256, uint64_t size) const {
  struct stat st {};
  return ::stat(objectPath(sha256).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<uint64_t>(st.st_size) == size;
}

// The caller must have computed `sha256` from the bytes of `temp`; it is not checked here. On
// success `temp` is gone, whether it became the object or the object was there already. On failure
// it stays until the run folder is removed. It must be on the store's file system, as a hard link
// cannot cross to another.
bool ReleaseStore::putObject(const std::string& temp,
                             const std::string& sha256,
                             std::string* error) {
  const std::string path = objectPath(sha256);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  boost::system::error_code ec;
  // The result is not looked at: if the folder is missing, the link below fails and gives the
  // reason. The read-only mode is set before the link, as both names share one file and the object
  // is then never seen writable.
  fs::create_directories(fs::path(path).parent_path(), ec);
  ::chmod(temp.c_str(), 0444);
  // A link, not a rename: it never replaces an object that another run put there meanwhile.
  if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    *error = "cannot store " + path + ": " + Reason();
    return false;
  }
  ::unlink(temp.c_str());
  return true;
}

bool ReleaseStore::readObject(const std::string& sha256,
                              std::string* bytes,
                              std::string* error) const {
  return ReadWholeFile(objectPath(sha256), kMaxMetadataBytes, bytes, error);
}

// A branch without a history file has not been published yet, which gives true and an empty
// history. Any other stat failure goes on to ReadWholeFile, which reports it.
bool ReleaseStore::readHistory(const std::string& product,
                               const std::string& branch,
                               BranchHistory* history,
                               std::string* error) const {
  history->releases.clear();
  const std::string path =
      fs::path(store_).parent_path().string() + "/" + BranchHistoryPath(product, branch);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
    return true;
  std::string text;
  if (!ReadWholeFile(path, kMaxHistoryBytes, &text, error))
    return false;
  std::string reason;
  if (!ParseBranchHistory(text, history, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

bool ReleaseStore::switchBranch(const std::string& product,
                                const std::string& branch,
                                const BranchHistory& history,
                                std::string* error) {
  // The objects were written without a flush each; one flush of the whole file system before the
  // switch makes all of them durable at once, so that a crash never leaves the branch naming an
  // object that did not reach the disk.
  const int store_fd = ::open(store_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (store_fd < 0 || ::syncfs(store_fd) != 0) {
    *error = "cannot flush the store " + store_ + ": " + Reason();
    if (store_fd >= 0)
      ::close(store_fd);
    return false;
  }
  ::close(store_fd);

  // The new history is flushed under a temporary name before the rename. Readers therefore find
  // the old history or the new one whole, and a crash cannot leave the branch's name on a file
  // whose bytes were not written.
  const std::string temp = tempPath("branch.json");
  if (!WriteDurably(temp, WriteBranchHistory(history), error))
    return false;
  const fs::path path = fs::path(store_).parent_path() / BranchHistoryPath(product, branch);
  boost::system::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot switch " + path.string() + ": " + Reason();
    return false;
  }
  // Makes the rename itself durable. The branch has already been switched here, so the result is
  // true whatever the flush gives.
  SyncFolder(path.parent_path().string());
  return true;
}

std::optional<ReleaseStore::Recipe> ReleaseStore::readRecipe(const std::string& kind,
                                                             const std::string& key) const {
  std::string text;
  std::string ignored;
  Recipe recipe;
  // The limit of 256 leaves room to spare: 64 hex digits, a space, at most 20 digits for a 64-bit
  // size and a newline make 86 bytes.
  if (!ReadWholeFile(store_ + "/recipes/" + kind + "/" + key, 256, &text, &ignored) ||
      !ParseRecipe(text, &recipe)) {
    return std::nullopt;
  }
  // A recipe can outlast its object. It is then given as missing, so a caller never receives a
  // digest that the store does not hold at that size.
  if (recipe.sha256 && !hasObject(*recipe.sha256, recipe.size))
    return std::nullopt;
  return recipe;
}

bool ReleaseStore::writeRecipe(const std::string& kind,
                               const std::string& key,
                               const Recipe& recipe,
                               std::string* error) {
  const fs::path folder = fs::path(store_) / "recipes" / kind;
  boost::system::error_code ec;
  fs::create_directories(folder, ec);
  const std::string temp = tempPath("recipe-" + kind + "-" + key);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << RecipeText(recipe);
  // Closed before the test, so that a failure to write out the buffered text shows in `out`. The
  // rename then puts the whole recipe in place at once, replacing an older one under the same key.
  out.close();
  if (!out || ::rename(temp.c_str(), (folder / key).c_str()) != 0) {
    *error = "cannot write the recipe " + (folder / key).string();
    return false;
  }
  return true;
}

// True with `collected` false means that the run ended well but nothing was collected, because no
// store lock was held or another run has the store. On false nothing has been removed from the
// objects or recipes, as each error return comes before the first removal.
bool ReleaseStore::finishAndCollectGarbage(bool* collected,
                                           GarbageReport* report,
                                           std::string* error) {
  *collected = false;
  *report = GarbageReport();
  boost::system::error_code ec;
  fs::remove_all(run_folder_, ec);
  run_folder_.clear();
  if (store_lock_fd_ < 0)
    return true;
  // The shared lock is given up and an exclusive one tried without waiting. Another run may get in
  // between and switch its branch, which is why the histories are read only once the exclusive
  // lock is held.
  Flock(store_lock_fd_, LOCK_UN);
  if (!Flock(store_lock_fd_, LOCK_EX | LOCK_NB))
    return true;

  // Everything the kept releases of every branch refer to.
  std::set<std::string> keep;
  const fs::path branches = fs::path(store_) / "branches";
  for (fs::recursive_directory_iterator it(branches, ec), end; !ec && it != end; it.increment(ec)) {
    if (!fs::is_regular_file(it->path()) || it->path().extension() != ".json")
      continue;
    std::string text;
    std::string reason;
    BranchHistory history;
    if (!ReadWholeFile(it->path().string(), kMaxHistoryBytes, &text, error) ||
        !ParseBranchHistory(text, &history, &reason)) {
      // An empty reason means that ReadWholeFile failed and has already filled `error`.
      if (!reason.empty())
        *error = it->path().string() + ": " + reason;
      return false;
    }
    for (const BranchRelease& release : history.releases) {
      ReleaseMetadata metadata;
      if (!readObject(release.metadata, &text, error))
        return false;
      if (!ParseReleaseMetadata(text, &metadata, &reason)) {
        *error = objectPath(release.metadata) + ": " + reason;
        return false;
      }
      // The set must name every object a release can lead to, or the collection would delete one
      // in use. An unsigned release of one file with a compressed copy and two patches adds up to
      // five names: the metadata, the file, the copy and the patches. An object shared by several
      // releases is entered once.
      keep.insert(release.metadata);
      if (!release.signed_metadata.empty())
        keep.insert(release.signed_metadata);
      for (const ReleaseFile& file : metadata.files) {
        keep.insert(file.sha256);
        if (file.compressed)
          keep.insert(file.compressed->sha256);
        for (const FilePatch& patch : file.patches)
          keep.insert(patch.object.sha256);
      }
    }
  }
  // A walk that broke off would leave `keep` incomplete and make used objects look unused, so this
  // ends the collection before anything is removed.
  if (ec) {
    *error = branches.string() + ": " + ec.message();
    return false;
  }

  // What to remove is found first and removed after the walk, which would not survive its
  // entries going from under it.
  std::vector<std::pair<fs::path, uint64_t>> unused;
  for (fs::recursive_directory_iterator it(fs::path(store_) / "objects", ec), end; !ec && it != end;
       it.increment(ec)) {
    boost::system::error_code item_ec;
    if (!fs::is_regular_file(it->path(), item_ec))
      continue;
    const uint64_t size = fs::file_size(it->path(), item_ec);
    // Objects are matched by file name alone, whatever folder they are in, so the last part of
    // StoreObjectPath must be the whole digest.
    if (keep.count(it->path().filename().string())) {
      ++report->objects_kept;
      report->bytes_kept += size;
    } else {
      unused.emplace_back(it->path(), size);
    }
  }
  // A recipe stays while what it leads to, or (for a result not worth keeping) every file it was
  // made from, is kept. Its key names the files: "<sha256>" or "<from sha256>.<to sha256>".
  std::vector<fs::path> unused_recipes;
  for (fs::recursive_directory_iterator it(fs::path(store_) / "recipes", ec), end; !ec && it != end;
       it.increment(ec)) {
    boost::system::error_code item_ec;
    if (!fs::is_regular_file(it->path(), item_ec))
      continue;
    std::string text;
    std::string ignored;
    Recipe recipe;
    // Stays false for a recipe that cannot be read or parsed, which is then removed with the
    // unused ones.
    bool needed = false;
    if (ReadWholeFile(it->path().string(), 256, &text, &ignored) && ParseRecipe(text, &recipe)) {
      if (recipe.sha256) {
        needed = keep.count(*recipe.sha256) > 0;
      } else {
        const std::string key = it->path().filename().string();
        const size_t dot = key.find('.');
        // For a key "a.b" the dot is at 1, so both "a" and "b" must be kept. Without a dot, substr
        // takes the whole key and that one name decides.
        needed = keep.count(key.substr(0, dot)) > 0 &&
                 (dot == std::string::npos || keep.count(key.substr(dot + 1)) > 0);
      }
    }
    if (!needed)
      unused_recipes.push_back(it->path());
  }
  for (const auto& [path, size] : unused) {
    boost::system::error_code item_ec;
    // Only a file that was really removed is counted; one that cannot be removed is passed over,
    // and the rest still go.
    if (fs::remove(path, item_ec)) {
      ++report->objects_removed;
      report->bytes_removed += size;
    }
  }
  for (const fs::path& path : unused_recipes) {
    boost::system::error_code item_ec;
    fs::remove(path, item_ec);
  }
  // No publish runs now: whatever is under tmp/ was left by runs that were stopped.
  std::vector<fs::path> left;
  for (fs::directory_iterator it(fs::path(store_) / "tmp", ec), end; !ec && it != end;
       it.increment(ec)) {
    left.push_back(it->path());
  }
  for (const fs::path& path : left) {
    boost::system::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // Lets in publishes that wait in lockBranch for the shared lock. The branch lock stays held
  // until the destructor.
  Flock(store_lock_fd_, LOCK_UN);
  *collected = true;
  return true;
}
