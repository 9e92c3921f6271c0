/*
 * Publishes a release folder as a branch's new release. run reads the keys, locks the branch and
 * loads the manifest and the history, then hashes the files into the store, makes compressed
 * copies and patches, stores the metadata, signs it if there are keys, runs the --before-switch
 * command and only then switches the branch. Content is stored before anything that names it, so
 * giving up before the switch leaves the branch as it was. Hashing and compressing run in
 * parallel; the workers share the failure and the stop flag, and each writes only to its own file
 * or frame.
 */
#include "service/publisher.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <boost/filesystem.hpp>

#include "release/release_metadata.h"
#include "release/content_digests.h"
#include "service/mapped_file.h"
#include "service/release_folder.h"
#include "service/release_manifest.h"
#include "service/release_signing.h"
#include "service/zstd_compression.h"

extern char** environ;

namespace fs = boost::filesystem;

namespace {

constexpr size_t kCopyBuffer = 1 << 20;

// A file of the release folder: its name in the install folder and the path it is read from.
struct SourceFile {
  std::string name;
  std::string path;
};

// Every file the release lists, as the service lists a release folder: regular files, and links
// that lead to a regular file inside the folder, release.json and the names it wants removed left
// out. A name the launcher could not use stops the publish rather than being left out unseen.
bool ListReleaseFolder(const std::string& folder,
                       const ReleaseManifest& manifest,
                       std::vector<SourceFile>* files,
                       std::string* error) {
  const std::string real_folder = RealPath(folder);
  if (real_folder.empty() || !fs::is_directory(real_folder)) {
    *error = "the release folder " + folder + " does not exist";
    return false;
  }
  const int folder_fd = ::open(real_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::vector<ReleaseFolderFile> found;
  const bool listed =
      folder_fd >= 0 && ListReleaseFolderFiles(real_folder, folder_fd, nullptr, &found, error);
  if (folder_fd >= 0)
    ::close(folder_fd);
  if (!listed) {
    if (folder_fd < 0)
      *error = folder + ": cannot be opened";
    return false;
  }
  for (ReleaseFolderFile& file : found) {
    // Tested before the removal list is looked at, so an unusable name stops the publish even if
    // it is on that list.
    if (!IsPlainRelativeName(file.name)) {
      *error = "the file name " + file.name + " cannot be published";
      return false;
    }
    if (manifest.should_be_removed.count(file.name) == 0) {
      // Built before file.name is moved from below. A link is read through the path it leads to
      // but is published under its own name.
      std::string path = file.linked.empty() ? real_folder + "/" + file.name : file.linked;
      files->push_back({std::move(file.name), std::move(path)});
    }
  }
  // The metadata takes over this order, and the binary searches in run need it once this release
  // is one of the earlier ones. It also makes the metadata's bytes independent of the order in
  // which the folder was listed.
  std::sort(files->begin(), files->end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return true;
}

// Reads the file at `path` whole, giving its size and digests; with `copy_fd` >= 0, also writes
// every byte there.
bool HashFile(const std::string& path,
              int copy_fd,
              uint64_t* size,
              std::string* sha256,
              std::string* md5,
              std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  ContentDigests digests;
  std::vector<char> buffer(kCopyBuffer);
  *size = 0;
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      *error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0)
      break;
    digests.update(buffer.data(), static_cast<size_t>(got));
    *size += static_cast<uint64_t>(got);
    // write may take fewer bytes than it is offered, so each round goes on from where the last one
    // stopped. With copy_fd at -1 the loop does not run at all.
    for (ssize_t done = 0; copy_fd >= 0 && done < got;) {
      const ssize_t written = ::write(copy_fd, buffer.data() + done, got - done);
      if (written < 0 && errno == EINTR)
        continue;
      if (written < 0) {
        *error = "cannot copy " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
      }
      done += written;
    }
  }
  ::close(fd);
  if (!digests.finish(sha256, md5)) {
    *error = path + ": cannot take its digests";
    return false;
  }
  return true;
}

// Calls work(i) for every i below `count` on `threads` threads, each taking the next i as it
// becomes free; returns when all have returned.
void RunInParallel(size_t count, int threads, const std::function<void(size_t)>& work) {
  if (count == 0)
    return;
  std::atomic<size_t> next{0};
  auto loop = [&] {
    // next++ hands each index to exactly one thread. With a count of 3 the threads get 0, 1 and 2
    // between them; after that each one draws a number of 3 or more and ends.
    for (size_t i = next++; i < count; i = next++)
      work(i);
  };
  std::vector<std::thread> pool;
  // The calling thread works too, so one less is started: 3 items on 8 threads start 2. threads
  // must be at least 1, or the subtraction wraps around.
  const size_t extra = std::min<size_t>(count, static_cast<size_t>(threads)) - 1;
  for (size_t i = 0; i < extra; ++i)
    pool.emplace_back(loop);
  loop();
  for (std::thread& thread : pool)
    thread.join();
}

// The first error of several threads, which also tells the others to stop.
class FirstError {
 public:
  void set(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first text is kept. failed_ is atomic and read without the lock, so that workers
    // can poll it often.
    if (error_.empty())
      error_ = error;
    failed_ = true;
  }
  bool failed() const { return failed_.load(); }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::string error_;
  std::atomic<bool> failed_{false};
};

// Runs `command` through /bin/sh with `arguments` as $1...; its exit status, or -1.
int RunShell(const std::string& command, const std::vector<std::string>& arguments) {
  // The "sh" after the command becomes $0, so that the arguments begin at $1.
  std::vector<std::string> all = {"/bin/sh", "-c", command, "sh"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must not change after this.
  for (std::string& argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  // A shell ended by a signal has no exit status and gives -1, as one that could not be started
  // does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One compression to run: a file's compressed copy, or a patch from `from` to `to`.
struct Frame {
  const ReleaseFile* to = nullptr;
  const ReleaseFile* from = nullptr;  // null for a compressed copy
  std::string kind;
  std::string key;
  // Empty until the outcome is known. A recipe without a digest means that the compression was
  // tried and found not worth keeping.
  std::optional<ReleaseStore::Recipe> result;
  // A patch written but not yet stored: it is kept or dropped once its file's compressed copy is
  // known.
  std::string pending_path;
};

}  // namespace

Publisher::Publisher(PublishConfig config, const std::atomic<bool>* stop)
    : config_(std::move(config)), stop_(stop) {}

PublishOutcome Publisher::run(PublishReport* report, std::string* error) {
  *report = PublishReport();
  const std::string branch_name = config_.product + "/" + config_.branch;
  if (!IsPublishableName(config_.product) || !IsPublishableName(config_.branch)) {
    *error = "the product and the branch must be plain names";
    return PublishOutcome::kFailed;
  }
  // hardware_concurrency may return 0 when it cannot tell, and RunInParallel needs at least one
  // thread.
  const int jobs = config_.jobs > 0
                       ? config_.jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int window_limit =
      config_.patch_window_log > 0 ? config_.patch_window_log : MaxZstdWindowLog();
  // stop_ may be null, in which case nothing can stop the publish from outside.
  auto stopped = [&] { return stop_ && stop_->load(); };

  // The keys first: a key that cannot be read stops the publish before any work.
  std::vector<SigningKey> keys;
  if (!ReadSigningKeyFiles(config_.sign_keys, &keys, error))
    return PublishOutcome::kFailed;
  ReleaseStore store(config_.releases);
  if (!store.open(error))
    return PublishOutcome::kFailed;
  // Taken before the history is read, so that another publish of this branch cannot change it
  // between the reading and the switch.
  switch (store.lockBranch(config_.product, config_.branch, error)) {
    case ReleaseStore::Lock::kTaken:
      break;
    case ReleaseStore::Lock::kBusy:
      return PublishOutcome::kBusy;
    case ReleaseStore::Lock::kFailed:
      return PublishOutcome::kFailed;
  }

  boost::system::error_code ec;
  if (!fs::is_directory(config_.from, ec)) {
    *error = "the release folder " + config_.from + " does not exist";
    return PublishOutcome::kFailed;
  }
  ReleaseManifest manifest;
  if (!LoadReleaseManifest(config_.from, &manifest, error))
    return PublishOutcome::kFailed;
  if (!manifest.version || manifest.version->empty()) {
    *error = config_.from + "/release.json must name the release's \"version\"";
    return PublishOutcome::kFailed;
  }
  report->version = *manifest.version;
  std::vector<SourceFile> sources;
  if (!ListReleaseFolder(config_.from, manifest, &sources, error))
    return PublishOutcome::kFailed;

  // The branch's earlier releases: the last `keep` of them are the ones patches start from.
  BranchHistory history;
  if (!store.readHistory(config_.product, config_.branch, &history, error))
    return PublishOutcome::kFailed;
  // Starts at 1: the current release, at 0, may have the same version and is compared by its
  // metadata's digest further down.
  for (size_t i = 1; i < history.releases.size(); ++i) {
    if (history.releases[i].version == report->version) {
      *error = "version " + report->version + " was published on " + branch_name +
               " before; give the release a new version";
      return PublishOutcome::kFailed;
    }
  }
  std::vector<ReleaseMetadata> earlier;
  for (size_t i = 0; i < history.releases.size() && i < static_cast<size_t>(config_.keep); ++i) {
    std::string bytes;
    std::string reason;
    ReleaseMetadata metadata;
    if (!store.readObject(history.releases[i].metadata, &bytes, error))
      return PublishOutcome::kFailed;
    if (!ParseReleaseMetadata(bytes, &metadata, &reason)) {
      *error = "the metadata of " + branch_name + " " + history.releases[i].version + ": " + reason;
      return PublishOutcome::kFailed;
    }
    earlier.push_back(std::move(metadata));
  }

  // Every file's digests, and its content into the store where it is not there yet. A file is
  // read once to learn its digest and, only when the store lacks it, once more to copy it; the
  // copy's own digest must match, so a file changed meanwhile stops the publish.
  say("reading " + std::to_string(sources.size()) + " files of " + config_.from);
  std::vector<ReleaseFile> files(sources.size());
  // char and not bool, because vector<bool> packs its elements into shared bytes and threads that
  // write neighbouring ones would race.
  std::vector<char> stored(sources.size(), 0);
  FirstError failure;
  // Each call writes only to files[i] and stored[i], so no lock is needed for them. After a
  // failure or a stop the remaining calls return at once and leave their entries unfilled, so both
  // must be checked before files is used.
  RunInParallel(sources.size(), jobs, [&](size_t i) {
    if (failure.failed() || stopped())
      return;
    ReleaseFile& file = files[i];
    file.name = sources[i].name;
    std::string reason;
    if (!HashFile(sources[i].path, -1, &file.size, &file.sha256, &file.md5, &reason))
      return failure.set(reason);
    if (store.hasObject(file.sha256, file.size))
      return;
    const std::string temp = store.tempPath("file-" + std::to_string(i));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return failure.set(temp + ": " + std::strerror(errno));
    uint64_t size = 0;
    std::string sha256;
    std::string md5;
    const bool copied = HashFile(sources[i].path, fd, &size, &sha256, &md5, &reason);
    ::close(fd);
    if (!copied)
      return failure.set(reason);
    if (sha256 != file.sha256)
      return failure.set(sources[i].path + " changed while it was being published");
    if (!store.putObject(temp, file.sha256, &reason))
      return failure.set(reason);
    stored[i] = 1;
  });
  if (failure.failed()) {
    *error = failure.text();
    return PublishOutcome::kFailed;
  }
  if (stopped())
    return PublishOutcome::kStopped;
  for (size_t i = 0; i < files.size(); ++i) {
    ReleaseFile& file = files[i];
    const auto mode = manifest.access_modes.find(file.name);
    if (mode != manifest.access_modes.end())
      file.access_mode = mode->second;
    file.may_be_modified = manifest.may_be_modified.count(file.name) > 0;
    file.may_be_removed = manifest.may_be_removed.count(file.name) > 0;
    report->bytes += file.size;
    if (stored[i]) {
      ++report->files_stored;
      report->bytes_stored += file.size;
    }
  }
  report->files = files.size();

  // The compressions: one compressed copy per distinct content, one patch per distinct pair of
  // earlier and new content. A recipe of an earlier run (made with the same levels) answers
  // without compressing again.
  const std::string copy_kind = "zstd-" + std::to_string(config_.level);
  // The patch kind names the copy's level too, because whether a patch is kept depends on the size
  // of the compressed copy. With the default levels it is "patch-19-zstd-19".
  const std::string patch_kind =
      "patch-" + std::to_string(config_.patch_level) + "-zstd-" + std::to_string(config_.level);
  // Frames point into files and earlier, so neither may grow or be reordered from here on. frames
  // itself still grows, so the maps hold indexes instead of pointers.
  std::vector<Frame> frames;
  std::map<std::string, size_t> copy_of;                           // sha256 -> frame
  std::map<std::pair<std::string, std::string>, size_t> patch_of;  // (from, to) -> frame
  for (const ReleaseFile& file : files) {
    // frames.size() is the index that the push_back below will fill. A second file with the same
    // content is not inserted and shares the first one's frame. Empty files get no frame, so later
    // lookups must test the size first.
    if (file.size > 0 && copy_of.emplace(file.sha256, frames.size()).second)
      frames.push_back(Frame{&file, nullptr, copy_kind, file.sha256, std::nullopt, {}});
  }
  for (const ReleaseFile& file : files) {
    for (const ReleaseMetadata& metadata : earlier) {
      // Files are matched by name, so a renamed file gets no patch. The search needs the earlier
      // release's entries sorted by name.
      const auto old = std::lower_bound(
          metadata.files.begin(), metadata.files.end(), file.name,
          [](const ReleaseFile& entry, const std::string& name) { return entry.name < name; });
      if (old == metadata.files.end() || old->name != file.name || old->sha256 == file.sha256)
        continue;
      // Leaving out empty files also keeps size - 1 below from wrapping around and makes sure that
      // the target of each patch has an entry in copy_of.
      if (file.size == 0 || PatchWindowLog(old->size, file.size) > window_limit)
        continue;
      if (patch_of.emplace(std::make_pair(old->sha256, file.sha256), frames.size()).second) {
        frames.push_back(
            Frame{&file, &*old, patch_kind, old->sha256 + "." + file.sha256, std::nullopt, {}});
      }
    }
  }
  std::vector<size_t> to_make;
  // A recipe without a digest counts as an answer too, so what was not worth keeping is not tried
  // again.
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].result = store.readRecipe(frames[i].kind, frames[i].key);
    if (!frames[i].result)
      to_make.push_back(i);
  }
  // The largest first, so that the last to finish are small ones and every thread stays busy.
  std::stable_sort(to_make.begin(), to_make.end(),
                   [&](size_t a, size_t b) { return frames[a].to->size > frames[b].to->size; });
  say("compressing: " + std::to_string(to_make.size()) + " of " + std::to_string(frames.size()) +
      " compressed copies and patches to make, on " + std::to_string(jobs) + " threads");

  // Set when a worker leaves its frame without a result because of a stop. Once the checks after
  // the loop have passed, every frame has one, and the code below relies on that.
  std::atomic<bool> halt{false};
  RunInParallel(to_make.size(), jobs, [&](size_t n) {
    if (failure.failed() || stopped()) {
      halt = true;
      return;
    }
    Frame& frame = frames[to_make[n]];
    std::string reason;
    MappedFile input;
    MappedFile prefix;
    // Both are mapped from the store and not from the release folder, whose files might still
    // change. The object of a new file was put there by the loop above.
    if (!input.open(store.objectPath(frame.to->sha256), &reason) ||
        (frame.from && !prefix.open(store.objectPath(frame.from->sha256), &reason))) {
      return failure.set(reason);
    }
    ZstdFrameOptions options;
    uint64_t limit = 0;
    if (frame.from) {
      options.level = config_.patch_level;
      options.patch = true;
      options.prefix = prefix.bytes();
      // Never kept unless smaller than the file; the compressed copy may lower the bar further.
      limit = frame.to->size - 1;
    } else {
      // The limit below divides first so that the product cannot overflow: for 105 bytes it is 10
      // * 9 + 5 * 9 / 10 = 94.
      options.level = config_.level;
      // Kept when at least 10 % smaller than the file.
      limit = frame.to->size / 10 * 9 + (frame.to->size % 10) * 9 / 10;
    }
    const std::string temp = store.tempPath(frame.kind + "-" + frame.key);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return failure.set(temp + ": " + std::strerror(errno));
    uint64_t size = 0;
    std::string sha256;
    // Stops on the caller's request and on another thread's failure alike.
    const ZstdFrameResult result = WriteZstdFrame(
        input.bytes(), options, limit, [&] { return stopped() || failure.failed(); }, fd, &size,
        &sha256, &reason);
    ::close(fd);
    switch (result) {
      case ZstdFrameResult::kWritten:
        // Returns before the recipe is written: whether the patch is kept depends on the file's
        // compressed copy, which another thread may still be making.
        if (frame.from) {
          frame.pending_path = temp;
          frame.result = ReleaseStore::Recipe{sha256, size};
          return;
        }
        if (!store.putObject(temp, sha256, &reason))
          return failure.set(reason);
        frame.result = ReleaseStore::Recipe{sha256, size};
        break;
      case ZstdFrameResult::kOverLimit:
        ::unlink(temp.c_str());
        frame.result = ReleaseStore::Recipe{std::nullopt, size};
        break;
      case ZstdFrameResult::kStopped:
        ::unlink(temp.c_str());
        halt = true;
        return;
      case ZstdFrameResult::kFailed:
        ::unlink(temp.c_str());
        return failure.set("compressing " + frame.to->name + ": " + reason);
    }
    // Comes after putObject, so that an interruption between the two leaves no recipe naming a
    // missing object, only a compression to do again.
    if (!store.writeRecipe(frame.kind, frame.key, *frame.result, &reason))
      failure.set(reason);
  });
  if (failure.failed()) {
    *error = failure.text();
    return PublishOutcome::kFailed;
  }
  if (stopped() || halt)
    return PublishOutcome::kStopped;
  report->frames_made = to_make.size();

  // Now that every compressed copy is known: the patches worth keeping, and the metadata.
  for (Frame& frame : frames) {
    // Passes over compressed copies, patches answered by a stored recipe and patches over their
    // limit, whose recipes are all written already.
    if (!frame.from || frame.pending_path.empty())
      continue;
    const Frame& copy = frames[copy_of.at(frame.to->sha256)];
    // A file of 1000 bytes with a kept copy of 400 drops a patch of 450, although that passed the
    // limit of 999. If the copy came to more than 900 it was not kept; the bar is then 1000 and
    // the patch stays.
    const uint64_t bar = copy.result->sha256 ? copy.result->size : frame.to->size;
    std::string reason;
    if (frame.result->size < bar) {
      if (!store.putObject(frame.pending_path, *frame.result->sha256, &reason)) {
        *error = reason;
        return PublishOutcome::kFailed;
      }
    } else {
      ::unlink(frame.pending_path.c_str());
      // The recipe is still written, without the digest, so that a later run does not make the
      // same patch again.
      frame.result->sha256.reset();
    }
    if (!store.writeRecipe(frame.kind, frame.key, *frame.result, &reason)) {
      *error = reason;
      return PublishOutcome::kFailed;
    }
  }
  ReleaseMetadata metadata;
  metadata.product = config_.product;
  metadata.branch = config_.branch;
  metadata.version = report->version;
  for (ReleaseFile& file : files) {
    if (file.size > 0) {
      const Frame& copy = frames[copy_of.at(file.sha256)];
      if (copy.result->sha256)
        file.compressed = StoredObject{copy.result->size, *copy.result->sha256};
    }
  }
  for (ReleaseFile& file : files) {
    const uint64_t bar = file.compressed ? file.compressed->size : file.size;
    for (const ReleaseMetadata& old_release : earlier) {
      const auto old = std::lower_bound(
          old_release.files.begin(), old_release.files.end(), file.name,
          [](const ReleaseFile& entry, const std::string& name) { return entry.name < name; });
      if (old == old_release.files.end() || old->name != file.name)
        continue;
      // Pairs left out above, for equal content or too large a window, have no entry here.
      const auto found = patch_of.find({old->sha256, file.sha256});
      if (found == patch_of.end())
        continue;
      const Frame& patch = frames[found->second];
      // Two earlier releases may hold the same content under this name, and the patch from it must
      // be listed only once.
      const bool listed =
          std::any_of(file.patches.begin(), file.patches.end(),
                      [&](const FilePatch& p) { return p.from_sha256 == old->sha256; });
      if (!listed && patch.result->sha256 && patch.result->size < bar) {
        file.patches.push_back(FilePatch{old->sha256, old->md5,
                                         StoredObject{patch.result->size, *patch.result->sha256}});
      }
    }
    report->compressed_copies += file.compressed ? 1 : 0;
    report->patches += file.patches.size();
  }
  metadata.files = files;
  for (const std::string& name : manifest.should_be_removed) {
    metadata.removed.push_back(RemovedFile{name, manifest.may_be_modified.count(name) > 0,
                                           manifest.may_be_removed.count(name) > 0});
  }
  std::string bytes;
  if (!WriteReleaseMetadata(metadata, &bytes, error))
    return PublishOutcome::kFailed;
  // The store keeps the metadata under this digest, and the branch's history refers to the release
  // by it.
  report->metadata_sha256 = Sha256Hex(bytes);
  {
    const std::string temp = store.tempPath("metadata.json");
    std::string reason;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
      ::close(fd);
    if (!written || !store.putObject(temp, report->metadata_sha256, &reason)) {
      *error = "cannot store the metadata: " + (reason.empty() ? std::strerror(errno) : reason);
      return PublishOutcome::kFailed;
    }
  }

  const bool same_version =
      !history.releases.empty() && history.releases[0].version == report->version;
  // Returning here leaves the history and its sequence number as they are and the keys unused, so
  // nothing is signed.
  if (same_version && history.releases[0].metadata == report->metadata_sha256) {
    say(branch_name + " already serves version " + report->version +
        (keys.empty() ? "" : "; sign it again with resign"));
    std::string reason;
    store.finishAndCollectGarbage(&report->collected, &report->garbage, &reason);
    return PublishOutcome::kAlreadyCurrent;
  }
  if (same_version) {
    *error = "version " + report->version + " is already published on " + branch_name +
             " with other files; give the release a new version";
    return PublishOutcome::kFailed;
  }

  BranchHistory next;
  next.releases.push_back({report->version, report->metadata_sha256, ""});
  // Without keys the sequence number is carried over unchanged. With them the signing below asks
  // for the next one, so 7 becomes 8.
  next.sequence = history.sequence;
  if (!keys.empty()) {
    ReleaseStatement statement;
    if (!SignStoredRelease(store, keys, next.releases[0], history.sequence + 1,
                           config_.expires_days, &next.releases[0].signed_metadata, &statement,
                           error)) {
      return PublishOutcome::kFailed;
    }
    next.sequence = statement.sequence;
    report->signed_sha256 = next.releases[0].signed_metadata;
    report->sequence = statement.sequence;
    report->expires_at = statement.expires_at;
    say("signed with sequence " + std::to_string(statement.sequence) + ", expires " +
        UtcText(statement.expires_at));
  }

  const std::string was =
      history.releases.empty() ? "unpublished" : "on version " + history.releases[0].version;
  if (!config_.before_switch.empty()) {
    say("running the --before-switch command");
    const int status = RunShell(
        config_.before_switch,
        {store.objectPath(report->metadata_sha256), config_.product, config_.branch,
         report->version, keys.empty() ? std::string() : store.objectPath(report->signed_sha256)});
    // A command ended by a signal gives -1 and prevents the switch as well. The text set here lets
    // the caller tell this kStopped from a requested stop, which sets none.
    if (status != 0) {
      *error = "the --before-switch command ended with status " + std::to_string(status) + "; " +
               branch_name + " stays " + was;
      return PublishOutcome::kStopped;
    }
  }
  // The last look at the stop flag, needed because the command may have run for long. A request
  // that comes after this no longer holds back the switch.
  if (stopped())
    return PublishOutcome::kStopped;

  // The newest release comes first. With keep at 3, publishing v6 on a history of v5, v4, v3 and
  // v2 gives v6, v5, v4 and v3: the new release and up to keep releases before it.
  for (size_t i = 0; i < history.releases.size() && i < static_cast<size_t>(config_.keep); ++i)
    next.releases.push_back(history.releases[i]);
  if (!store.switchBranch(config_.product, config_.branch, next, error))
    return PublishOutcome::kFailed;
  say("switched " + branch_name + " to version " + report->version + " (metadata " +
      report->metadata_sha256 + ")");

  std::string reason;
  // The branch is already switched at this point, so a failure to clean up is only reported and
  // the publish still counts as done.
  if (!store.finishAndCollectGarbage(&report->collected, &report->garbage, &reason))
    say("unused objects were left in the store: " + reason);
  return PublishOutcome::kPublished;
}
