#include "updater/tasks/check_files_task.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/folders.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/player_permissions.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

// One file's place in the shared work.
enum Verdict : uint8_t { kPending = 0, kLooked = 1, kExists = 2, kMatches = 4, kPatchable = 8 };

// The digest text of the installed file when it is not the listed one and a listed patch applies
// to it, else empty.
std::string PatchFrom(const states::PackedFileEntry& record,
                      const CheckFilesTask::FileVerdict& verdict) {
  if (!verdict.exists || verdict.matches || !record.delta || record.delta->patches.empty())
    return std::string();
  std::string md5 = digestToHex(verdict.digest);
  for (const states::DeltaPatch& patch : record.delta->patches) {
    if (patch.fromMd5 == md5)
      return md5;
  }
  return std::string();
}

}  // namespace

// The files of one check, shared by the check task and its helper. Files are taken in list order
// through `next`; a verdict is written once, under `mutex`, and read by the check task alone.
struct CheckFilesTask::SharedWork {
  SharedWork(std::shared_ptr<const states::PackedFileList> list, size_t count)
      : files(std::move(list)), verdicts(count, kPending) {}

  // Index `index` was looked at; wakes the check task if it waits for it. `patchFrom` is
  // PatchFrom's result for it.
  void store(size_t index, const FileVerdict& verdict, std::string patchFrom) {
    const uint8_t value = static_cast<uint8_t>(kLooked | (verdict.exists ? kExists : 0) |
                                               (verdict.matches ? kMatches : 0) |
                                               (patchFrom.empty() ? 0 : kPatchable));
    {
      std::lock_guard<std::mutex> lock(mutex);
      verdicts[index] = value;
      if (!patchFrom.empty())
        patchFroms.emplace(index, std::move(patchFrom));
    }
    ready.notify_one();
  }

  // The installed MD5 stored for index `index`, which has kPatchable.
  std::string patchFrom(size_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    return patchFroms.at(index);
  }

  // Looks at file `index` with `check` and stores what it found.
  void look(const CheckFilesTask& check, const fs::path& installFolder, size_t index);

  // The end of the run of looked-at files from `from` on; with `wait`, waits until there is at
  // least one. The verdicts before it are never written again, so they are read without the lock.
  size_t readyUpTo(size_t from, bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    if (wait)
      ready.wait(lock, [&] { return verdicts[from] != kPending; });
    size_t end = from;
    while (end < verdicts.size() && verdicts[end] != kPending)
      ++end;
    return end;
  }

  const std::shared_ptr<const states::PackedFileList> files;
  std::atomic<size_t> next{0};
  // A leaf lock (docs/threads.md), held only to write or scan verdicts.
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<uint8_t> verdicts;
  // Of the files with kPatchable only; written and read under `mutex`.
  std::unordered_map<size_t, std::string> patchFroms;
};

CheckFilesTask::CheckFilesTask(UpdaterApi* api, fs::path installFolder)
    : UpdaterApiChild(api), installFolder_(std::move(installFolder)) {}

CheckFilesTask::FileVerdict CheckFilesTask::verifyFile(const fs::path& path,
                                                       std::string_view md5) const {
  // A directory at the path counts as present; its zero digest never matches.
  const PresentFile present = md5PresentFile(path);
  FileVerdict verdict;
  verdict.exists = present.exists;
  if (verdict.exists) {
    verdict.digest = present.digest;
    verdict.matches = digestToHex(present.digest) == md5;
  }
  return verdict;
}

void CheckFilesTask::SharedWork::look(const CheckFilesTask& check,
                                      const fs::path& installFolder,
                                      size_t index) {
  const states::PackedFileEntry record = (*files)[index];
  const FileVerdict verdict =
      check.verifyFile(installFolder / fs::path(std::string(record.filename)), record.md5);
  store(index, verdict, PatchFrom(record, verdict));
}

void CheckFilesTask::hashClaimedFiles(SharedWork& work) const {
  const size_t count = work.verdicts.size();
  for (size_t index = work.next.fetch_add(1); index < count; index = work.next.fetch_add(1))
    work.look(*this, installFolder_, index);
}

bool CheckFilesTask::process() {
  states::UpdateState& state = api()->updateState();
  // The list's service fields are shared, not copied: a list may hold hundreds of thousands.
  std::shared_ptr<const states::PackedFileList> files = state.getFileListSnapshot().files;
  const size_t count = files->size();
  auto work = std::make_shared<SharedWork>(std::move(files), count);
  // The helper keeps this task and the work alive for as long as it runs. A task not owned by a
  // shared pointer (run directly) looks at every file itself.
  if (auto self = std::static_pointer_cast<const CheckFilesTask>(weak_from_this().lock());
      self && count > 1) {
    api()->pool().post(std::make_shared<FunctionTask>([self, work] {
      self->hashClaimedFiles(*work);
      return true;
    }));
  }

  size_t applied = 0;
  while (applied < count) {
    const size_t index = work->next.fetch_add(1);
    const bool claimed = index < count;
    if (claimed)
      work->look(*this, installFolder_, index);
    // With nothing left to take, what remains is being hashed by the helper.
    const size_t end = work->readyUpTo(applied, !claimed);
    for (; applied < end; ++applied) {
      const states::PackedFileEntry record = (*work->files)[applied];
      const uint8_t verdict = work->verdicts[applied];
      const bool exists = verdict & kExists;
      const bool needsRemove = record.shouldBeRemoved && exists;
      bool needsDownload = !record.shouldBeRemoved && !(verdict & kMatches);
      if (exists && record.mayBeModified)
        needsDownload = false;
      // A player installed without execute permission could never be started, and being current
      // it would never be written again. Only a name that ends in the player's can be its path.
      if (exists && !needsDownload && !needsRemove &&
          record.filename.ends_with(kPlayerExecutableName)) {
        const std::string filename(record.filename);
        if (IsPlayerFile(installFolder_, filename))
          MakePlayerExecutable(installFolder_ / fs::path(filename));
      }
      state.setFileFlagsAt(
          *work->files, applied, needsDownload, needsRemove,
          needsDownload && (verdict & kPatchable) ? work->patchFrom(applied) : std::string());
    }
  }
  state.checkFileFlags();
  return true;
}

}  // namespace updater::tasks
