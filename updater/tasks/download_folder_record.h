#ifndef UPDATER_TASKS_DOWNLOAD_FOLDER_RECORD_H_
#define UPDATER_TASKS_DOWNLOAD_FOLDER_RECORD_H_

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "net/relative_file_name.h"

namespace updater::tasks {

// The name of the record in the install folder: the mark keeps it from every listed name, and it
// has neither form of a download's file, so no sweep takes it for one.
inline constexpr char kDownloadFolderRecordName[] = ".corvanta-download-folders";

// Whether `relativeFolder` (a folder path inside `installFolder`) is reached through a folder link,
// which the install folder's own sweep does not enter. Any thread.
bool ReachedThroughLink(const boost::filesystem::path& installFolder,
                        const boost::filesystem::path& relativeFolder);

// Where downloads make partial files behind a folder link: the real folders (links resolved),
// stored in the install folder (kDownloadFolderRecordName) before the first partial file is made
// in each, so that a later run sweeps them even when its list names no file there any more, or the
// link has gone. A folder is dropped again once its sweep has left nothing of ours there but the
// parts of this run's downloads, and each of those has taken its target's name; the record goes
// with its last folder, so a run whose downloads all succeed leaves none. The stored form is the
// system's own path text (bytes on Linux, UTF-16 on Windows), each path ended by a NUL character;
// a record that cannot be read counts as empty.
//
// One object per run, shared by the run's tasks; any thread. Its mutex is a leaf lock
// (docs/threads.md), held while the record is read or written.
class DownloadFolderRecord {
 public:
  // Before a download makes its partial file `partialName` in `relativeFolder` of `installFolder`
  // (which exists by then): when that folder is reached through a link, its real folder is stored
  // unless it is already, and returned; otherwise the result is empty. A record that cannot be
  // written is logged, and the download goes on.
  boost::filesystem::path rememberIfLinked(const boost::filesystem::path& installFolder,
                                           const boost::filesystem::path& relativeFolder,
                                           const std::string& partialName);
  // That download's file has taken its target's name; `realFolder` is what rememberIfLinked gave.
  void downloaded(const boost::filesystem::path& installFolder,
                  const boost::filesystem::path& realFolder,
                  const std::string& partialName);

  // The real folders stored for `installFolder`.
  std::vector<boost::filesystem::path> folders(const boost::filesystem::path& installFolder);
  // The sweep has been through `realFolder`: `wantedFound` are the names of the parts it left for
  // this run's downloads, `othersStay` tells that something else of ours stays (a file another run
  // holds, or one that cannot be removed).
  void swept(const boost::filesystem::path& installFolder,
             const boost::filesystem::path& realFolder,
             const std::vector<std::string>& wantedFound,
             bool othersStay);

 private:
  struct Folder {
    bool swept = false;
    bool othersStay = false;
    // Parts of this run's downloads there that have not taken their target's name yet.
    std::set<std::string> awaited;
  };
  struct Install {
    bool loaded = false;
    std::set<boost::filesystem::path> stored;
    std::map<boost::filesystem::path, Folder> folders;
    // Folders of the install already looked at, with their real folders (empty: not linked).
    std::map<boost::filesystem::path, boost::filesystem::path> looked;
  };

  Install& load(const boost::filesystem::path& installFolder);
  // Drops `realFolder` from the record when it is done with.
  void dropIfDone(const boost::filesystem::path& installFolder,
                  Install& install,
                  const boost::filesystem::path& realFolder);
  bool store(const boost::filesystem::path& installFolder, const Install& install);

  std::mutex mutex_;
  std::map<boost::filesystem::path, Install> installs_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_DOWNLOAD_FOLDER_RECORD_H_
