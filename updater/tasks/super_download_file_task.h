#ifndef UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_
#define UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "updater/state/update_file_record.h"
#include "updater/tasks/check_file_function.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/network_base_task.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/remove_file_function.h"

namespace updater::tasks {

// Brings one listed file up to date: unless it is current (as the file check found it, or as the
// task finds it when made without one), fetches it straight
// into its partial file beside the target (PartialFileName: tied to the target and the listed
// digest), its digest taken as the body arrives, and renames the verified file over the target, so
// that the old file stays in place until its replacement is whole and checked. Then marks the file
// done. Fails, without marking and with the old file kept, when the file cannot be fetched or
// written.
//
// A transfer cut short (a broken connection, a closed or killed launcher) leaves the partial file
// for the next attempt or run, which asks only for the rest; the whole file's digest is still what
// lets it take the target's name. An attempt that adds at least 64 KiB does not use up one of the
// 10 attempts, until the attempts have brought twice the file's size (as the answers give it,
// CORVANTA_MAX_FILE_SIZE at most). A whole file with the wrong digest, an answer that is not the
// part asked for and a body that would take the file past CORVANTA_MAX_FILE_SIZE start the file
// over, and use one up.
//
// Where the list offers them, the file comes the cheapest way that ends in its digest: a patch
// from the installed file's MD5 (as the check found it; decoded with a copy of that file as its
// reference), else the compressed
// copy, else the file itself. Each object goes into a partial file of its own
// (ObjectPartialFileName), continued like a file's, and must have its listed size and SHA-256
// before it is decoded; what it decodes to goes into the file's partial file, whose whole MD5
// decides as for a download. A way that fails in any manner (missing, cut short, corrupt, another
// digest, a decoded file of another size or MD5) is logged once and the next way taken at once, so
// that no file fares worse than without them. The log says which way each file came and the bytes
// it took.
//
// The listed access mode, an octal text of 1 to 4 digits such as "0755", gives the written file its
// permission bits (0777 at most, less the umask); an empty one leaves the default 0644 (0755 for
// the player, "lib/Corvanta.exe"), anything else is logged and leaves the default too. A current
// player that is not executable is made so. Runs on a pool worker; abort from any thread.
class SuperDownloadFileTask : public NetworkBaseTask,
                              public CheckFileFunction,
                              public RemoveFileFunction {
 public:
  SuperDownloadFileTask(UpdaterApi* api,
                        std::string url,
                        boost::filesystem::path installFolder,
                        std::string filename,
                        std::string md5,
                        bool mayBeModified,
                        std::string accessMode,
                        states::FileDelta delta = {},
                        std::optional<std::string> patchFromMd5 = std::nullopt);

  bool process() override;

  // Fetches `url` into the partial file in `folder` (made with `permissions` when new), going on
  // from what it holds, until its content matches `md5`; returns it then, written out and still
  // open; `*received` counts the body bytes all attempts brought. Null after 10 attempts that count
  // (see the class), on abort (the part fetched stays for later), or at once when no file can be
  // made there.
  std::unique_ptr<PartialDownload> downloadFile(const std::string& url,
                                                const std::string& md5,
                                                unsigned permissions,
                                                const boost::filesystem::path& folder,
                                                uint64_t* received = nullptr);
  // True when `digest`, taken over a downloaded body, is the listed digest text `md5`.
  static bool checkMd5(const Md5Digest& digest, const std::string& md5);

 protected:
  // Maps what the installed file at `reference` holds now, as a patch's reference, into
  // `*prefix`: a copy that stays as it is whatever other programs do to the file meanwhile
  // (platform::MapPrivateCopy). False, with the reason in `*why` when the system gives one, when
  // it cannot.
  virtual bool takeReference(const boost::filesystem::path& reference,
                             platform::FileMapping* prefix,
                             std::string* why);

 private:
  // Renames the verified file (made in the target's folder) over the target. Only when the rename
  // is refused (a folder holds the name, say) is the target removed or moved aside first. False,
  // with an error record, when the file cannot take the name; the verified file then stays for the
  // next run.
  bool moveIntoPlace(PartialDownload& file, const boost::filesystem::path& target);
  // The file made from the patch that applies to the installed file of digest `localMd5` (empty
  // when there is none) or from the compressed copy: whole, with the listed MD5, written out and
  // still open. Null when the list offers neither or both fail (logged), or on abort.
  std::unique_ptr<PartialDownload> downloadByDelta(const boost::filesystem::path& target,
                                                   const std::string& localMd5,
                                                   unsigned permissions);
  // One way of downloadByDelta: `object` fetched and decoded, with the file at `reference` as
  // its prefix unless that is empty. Null, logged with `way`, when it fails.
  std::unique_ptr<PartialDownload> applyObject(const states::DeltaObject& object,
                                               const boost::filesystem::path& reference,
                                               const boost::filesystem::path& target,
                                               unsigned permissions,
                                               const char* way);
  // The file `fetched` (a verified object) decodes to, with `reference` as its prefix unless that
  // is empty, written into the file's partial file in `folder` and checked against its MD5. Null,
  // with the reason in `*why`, when that fails.
  std::unique_ptr<PartialDownload> decodeObject(PartialDownload& fetched,
                                                const boost::filesystem::path& reference,
                                                const boost::filesystem::path& folder,
                                                unsigned permissions,
                                                std::string* why);
  // Fetches `object` into its partial file in `folder`, going on from what it holds, until it has
  // the listed size and SHA-256. `*received` counts the body bytes this took. Null, with the reason
  // in `*why`, when it cannot (a transfer cut short is continued while it brings bytes).
  std::unique_ptr<PartialDownload> fetchObject(const states::DeltaObject& object,
                                               const boost::filesystem::path& folder,
                                               uint64_t* received,
                                               std::string* why);

  const std::string url_;
  const boost::filesystem::path installFolder_;
  const std::string filename_;
  const std::string md5_;
  const bool mayBeModified_;
  const std::string accessMode_;
  const states::FileDelta delta_;
  // What the file check found of the installed file: its MD5 when one of the patches applies to
  // it, else empty. Unset for a task made without a check, which looks at the file itself.
  const std::optional<std::string> patchFromMd5_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_
