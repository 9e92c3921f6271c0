#include "platform/file_io.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/unprivileged.h"
#endif

namespace {

namespace fs = boost::filesystem;

// Refuses links for every caller, which ALinkIsRefusedNotFollowed relies on. Failure comes back as
// a File whose isOpen() is false, so callers test that before using it. Only the download and
// rename tests pass movable as true, since their file is swept or renamed by path while a handle
// may still be open.
platform::File Open(const fs::path& path,
                    platform::FileAccess access,
                    platform::FileCreation creation,
                    platform::FileOpenError* error,
                    bool movable = false) {
  platform::FileOpenOptions options;
  options.access = access;
  options.creation = creation;
  options.refuseLinks = true;
  options.movable = movable;
  return platform::OpenFile(path, options, error);
}

// Reads from the handle's current position, not from the start, and leaves it at the end. A read
// error ends the loop just as end of file does, so it shows up as content that is too short in the
// caller's comparison.
std::string ReadAll(platform::File& file) {
  std::string content;
  // Smaller than the test contents on purpose of looping: 22 bytes need at least four reads (7, 7,
  // 7 and 1) before the one that returns 0.
  char buffer[7];
  for (int64_t got; (got = file.read(buffer, sizeof(buffer))) > 0;)
    content.append(buffer, static_cast<size_t>(got));
  return content;
}

// Names in Greek, Chinese, with a character beyond U+FFFF (a surrogate pair in UTF-16) and with
// an accent written two ways: each must come back from the system byte for byte as UTF-8.
const std::vector<std::string> kNames = {
    "\xce\xb1\xce\xb2\xce\xb3.txt",                      // αβγ.txt
    "\xe6\x96\x87\xe4\xbb\xb6.bin",                      // 文件.bin
    "\xf0\x9f\x98\x80 smile",                            // 😀 smile
    "caf\xc3\xa9",                                       // café, precomposed
    "cafe\xcc\x81",                                      // café, e and a combining accent
};

TEST(FileIoTest, BytesComeBackExactlyWithoutLineEndingChanges) {
  TempFolder folder;
  const fs::path path = folder.path() / "data.bin";
  // The length is given because the text holds a NUL after 17 bytes, where a plain C string would
  // end. The 22 bytes also hold CR LF, a lone LF, a lone CR and 0x1A, which a text-mode stream on
  // Windows would translate or take as end of file.
  const std::string bytes("line\r\nnext\nlast\r\x1a\0tail", 22);
  platform::FileOpenError error;
  {
    platform::File file = Open(path, platform::FileAccess::kWrite,
                               platform::FileCreation::kCreateNew, &error);
    ASSERT_TRUE(file.isOpen()) << error.text;
    ASSERT_TRUE(file.writeAll(bytes.data(), bytes.size()));
    ASSERT_TRUE(file.close());
  }
  platform::File file =
      Open(path, platform::FileAccess::kRead, platform::FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file.isOpen()) << error.text;
  platform::FileInfo info;
  ASSERT_TRUE(file.info(&info));
  EXPECT_TRUE(info.regular);
  // A size of 22 shows that no byte was added on writing. Comparing only what is read could miss a
  // translation undone on the way back.
  EXPECT_EQ(info.size, bytes.size());
  EXPECT_EQ(ReadAll(file), bytes);
}

TEST(FileIoTest, CreationModes) {
  TempFolder folder;
  const fs::path path = folder.write("present", "old content");
  platform::FileOpenError error;
  // The file exists, so kCreateNew must fail. That "old content" is still read below shows the
  // refused open did not truncate it.
  EXPECT_FALSE(Open(path, platform::FileAccess::kWrite, platform::FileCreation::kCreateNew, &error)
                   .isOpen());
  EXPECT_FALSE(Open(folder.path() / "absent", platform::FileAccess::kRead,
                    platform::FileCreation::kOpenExisting, &error)
                   .isOpen());
  EXPECT_FALSE(error.text.empty());
  {
    platform::File kept = Open(path, platform::FileAccess::kReadWrite,
                               platform::FileCreation::kOpenOrCreate, &error);
    ASSERT_TRUE(kept.isOpen()) << error.text;
    EXPECT_EQ(ReadAll(kept), "old content");
    // ReadAll has left the position at the end, so this call must both drop the 11 old bytes and
    // go back to the start. With only one of the two done, the file would not read back as exactly
    // "new".
    ASSERT_TRUE(kept.truncateToStart());
    ASSERT_TRUE(kept.writeAll("new", 3));
  }
  EXPECT_EQ(ReadFileText(path), "new");
  {
    // Nothing is written through this handle, so what the path reads back as afterwards is the
    // work of the open alone.
    platform::File emptied = Open(path, platform::FileAccess::kWrite,
                                  platform::FileCreation::kCreateOrTruncate, &error);
    ASSERT_TRUE(emptied.isOpen()) << error.text;
  }
  EXPECT_EQ(ReadFileText(path), "");
}

TEST(FileIoTest, AFolderIsNotARegularFile) {
  TempFolder folder;
  platform::FileOpenError error;
  platform::File file =
      Open(folder.path(), platform::FileAccess::kRead, platform::FileCreation::kOpenExisting, &error);
  platform::FileInfo info;
  // Linux opens a folder for reading; Windows refuses to open it as a file at all.
  EXPECT_TRUE(!file.isOpen() || (file.info(&info) && !info.regular));
}

TEST(FileIoTest, ALinkIsRefusedNotFollowed) {
  TempFolder folder;
  const fs::path target = folder.write("target", "secret");
  const fs::path link = folder.path() / "link";
  if (!MakeSymlink(target, link))
    GTEST_SKIP() << "no symbolic link can be made here (under Wine CreateSymbolicLinkW makes none)";
  platform::FileOpenError error;
  // kOpenOrCreate is tried too, because it must not take the refused link for a missing file and
  // create something in its place.
  for (const platform::FileCreation creation :
       {platform::FileCreation::kOpenExisting, platform::FileCreation::kOpenOrCreate}) {
    platform::File file = Open(link, platform::FileAccess::kReadWrite, creation, &error);
    EXPECT_FALSE(file.isOpen());
  }
  EXPECT_EQ(ReadFileText(target), "secret");
}

TEST(FileIoTest, NamesOfAnyLanguageRoundTrip) {
  TempFolder folder;
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    const fs::path path = folder.path() / fs::path(name);
    platform::FileOpenError error;
    // kCreateNew also tells the two spellings of the accented name apart: if the file system
    // folded them into one, the second open would find the name taken and fail.
    platform::File file = Open(path, platform::FileAccess::kWrite,
                               platform::FileCreation::kCreateNew, &error);
    ASSERT_TRUE(file.isOpen()) << error.text;
    // Each file holds its own name, so reading it back by path proves that the path leads to this
    // file and not to another of the set.
    ASSERT_TRUE(file.writeAll(name.data(), name.size()));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(path.filename().string(), name);
    std::string text;
    ASSERT_TRUE(platform::PathToUtf8(path, &text));
    EXPECT_EQ(text, (folder.path() / fs::path(name)).string());
    EXPECT_EQ(ReadFileText(path), name);
  }
  // Listed by the system: each name as it was made, no other.
  std::vector<std::string> listed;
  for (fs::directory_iterator entry(folder.path()), end; entry != end; ++entry)
    listed.push_back(entry->path().filename().string());
  std::vector<std::string> expected = kNames;
  std::sort(expected.begin(), expected.end());
  // The order of a directory listing is unspecified, so both sides are sorted before they are
  // compared.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

// A download's file while its run writes it: another run cannot have it and the sweep keeps it;
// once closed, the sweep removes it. How the second run is kept out differs: Windows refuses the
// open (the writer shares no deletion), Linux lets it open but not lock.
TEST(FileIoTest, AHeldDownloadFileIsKeptFromOthersUntilClosed) {
  TempFolder folder;
  const fs::path path = folder.path() / "download.part";
  platform::FileOpenError error;
  platform::File writer = Open(path, platform::FileAccess::kReadWrite,
                               platform::FileCreation::kOpenOrCreate, &error, /*movable=*/true);
  ASSERT_TRUE(writer.isOpen()) << error.text;
  // The lock comes before the link check: until it is held, a sweep may remove the file, and the
  // writer would go on filling a file that no longer has a name.
  ASSERT_TRUE(platform::LockNewFile(writer));
  ASSERT_TRUE(platform::IsStillLinked(writer));
  ASSERT_TRUE(writer.writeAll("partial", 7));

  platform::File other = Open(path, platform::FileAccess::kReadWrite,
                              platform::FileCreation::kOpenOrCreate, &error, /*movable=*/true);
  // Both handles belong to one process, so the lock must count per open file. A lock owned by the
  // process would be granted a second time here.
  if (other.isOpen())
    EXPECT_FALSE(platform::LockNewFile(other));
  else
    EXPECT_TRUE(error.inUse) << error.text;
  // Leaves writer as the only holder, so that kInUse below can be due to nothing else. The result
  // is ignored because other may never have been open.
  other.close();

  std::string why;
  EXPECT_EQ(platform::RemoveUnlockedFile(path, &why), platform::LeftoverRemoval::kInUse) << why;
  EXPECT_TRUE(fs::exists(path));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(platform::RemoveUnlockedFile(path, &why), platform::LeftoverRemoval::kRemoved) << why;
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileIoTest, TheSweepLeavesFoldersAndLinksAlone) {
  TempFolder folder;
  const fs::path subfolder = folder.path() / "folder.part";
  fs::create_directories(subfolder);
  std::string why;
  // The ".part" ending does not decide: the sweep looks at what the name stands for.
  EXPECT_EQ(platform::RemoveUnlockedFile(subfolder, &why),
            platform::LeftoverRemoval::kNotARegularFile);
  EXPECT_TRUE(fs::is_directory(subfolder));

  const fs::path target = folder.write("kept", "kept");
  const fs::path link = folder.path() / "link.part";
  if (!MakeSymlink(target, link))
    return;  // no symbolic links here (Wine makes none); the folder case above still counts
  // The target is a regular file, so this answer shows that the link itself is judged and not what
  // it points to.
  EXPECT_EQ(platform::RemoveUnlockedFile(link, &why), platform::LeftoverRemoval::kNotARegularFile);
  EXPECT_EQ(ReadFileText(target), "kept");
}

// The finished download is renamed into place while its run still holds it, over an older file.
TEST(FileIoTest, AHeldFileIsMovedOverTheOldOne) {
  TempFolder folder;
  const fs::path target = folder.write("\xce\xb1\xce\xb2\xce\xb3.exe", "old version");
  const fs::path partial = folder.path() / "partial";
  platform::FileOpenError error;
  platform::File file = Open(partial, platform::FileAccess::kReadWrite,
                             platform::FileCreation::kOpenOrCreate, &error, /*movable=*/true);
  ASSERT_TRUE(file.isOpen()) << error.text;
  ASSERT_TRUE(file.writeAll("new version", 11));
  boost::system::error_code moved;
  platform::MoveOpenFile(file, partial, target, &moved);
  ASSERT_FALSE(moved) << moved.message();
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(ReadFileText(target), "new version");
}

#if !defined(_WIN32)
// Linux only: there the name is renamed, not the open file (a Windows handle renames its own
// file). The folder of the held file moved away and made anew, with another file under the held
// file's name: that file must not take the target's place.
TEST(FileIoTest, AHeldFileWhoseNameNowLeadsElsewhereIsNotMoved) {
  TempFolder root;
  const fs::path folder = root.path() / "install";
  const fs::path moved = root.path() / "moved";
  fs::create_directories(folder);
  platform::FileOpenError error;
  platform::File file = Open(folder / "partial", platform::FileAccess::kReadWrite,
                             platform::FileCreation::kOpenOrCreate, &error, /*movable=*/true);
  ASSERT_TRUE(file.isOpen()) << error.text;
  ASSERT_TRUE(file.writeAll("mine", 4));
  fs::rename(folder, moved);
  fs::create_directories(folder);
  root.write("install/partial", "theirs, half written");

  boost::system::error_code failed;
  platform::MoveOpenFile(file, folder / "partial", folder / "target", &failed);

  EXPECT_EQ(failed, boost::system::errc::no_such_file_or_directory) << failed.message();
  EXPECT_FALSE(fs::exists(folder / "target"));
  EXPECT_EQ(ReadFileText(folder / "partial"), "theirs, half written");
  EXPECT_EQ(ReadFileText(moved / "partial"), "mine");
}
#endif

TEST(FolderLockTest, OneClaimPerFolderHoweverItIsNamed) {
  TempFolder folder;
  const fs::path named = folder.path() / "install";
  fs::create_directories(named / "lib");
  platform::FolderLock::Attempt attempt;
  std::string error;
  std::unique_ptr<platform::FolderLock> held = platform::FolderLock::TryTake(named, &attempt, &error);
  ASSERT_EQ(attempt, platform::FolderLock::Attempt::kTaken) << error;
  for (const fs::path& other : {named, named / "lib" / "..", named / "."}) {
    SCOPED_TRACE(other.string());
    EXPECT_FALSE(platform::FolderLock::TryTake(other, &attempt, &error));
    EXPECT_EQ(attempt, platform::FolderLock::Attempt::kBusy) << error;
    EXPECT_TRUE(held->isNamedBy(other));
  }
  EXPECT_FALSE(held->isNamedBy(named / "lib"));
  held.reset();
  EXPECT_TRUE(platform::FolderLock::TryTake(named, &attempt, &error));
  EXPECT_EQ(attempt, platform::FolderLock::Attempt::kTaken) << error;
  EXPECT_FALSE(platform::FolderLock::TryTake(folder.path() / "absent", &attempt, &error));
  EXPECT_EQ(attempt, platform::FolderLock::Attempt::kUnavailable);
  // The claim leaves its lock file, empty, and nothing else.
  std::vector<std::string> names;
  for (fs::directory_iterator it(named), end; it != end; ++it)
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{platform::FolderLock::kLockFileName, "lib"}));
  EXPECT_EQ(fs::file_size(named / platform::FolderLock::kLockFileName), 0u);
}

// Something in place of the lock file that is not one (a folder; on Linux a link, too) makes the
// folder unclaimable rather than being opened, followed or waited on.
TEST(FolderLockTest, NoLockFileButAFolderOrLinkUnderItsNameMakesTheFolderUnavailable) {
  TempFolder folder;
  const fs::path withFolder = folder.path() / "with-folder";
  fs::create_directories(withFolder / platform::FolderLock::kLockFileName);
  platform::FolderLock::Attempt attempt;
  std::string error;
  EXPECT_FALSE(platform::FolderLock::TryTake(withFolder, &attempt, &error));
  EXPECT_EQ(attempt, platform::FolderLock::Attempt::kUnavailable);
  EXPECT_NE(error, "");
#if !defined(_WIN32)
  const fs::path withLink = folder.path() / "with-link";
  fs::create_directories(withLink);
  const fs::path elsewhere = folder.write("elsewhere", "");
  fs::create_symlink(elsewhere, withLink / platform::FolderLock::kLockFileName);
  error.clear();
  EXPECT_FALSE(platform::FolderLock::TryTake(withLink, &attempt, &error));
  EXPECT_EQ(attempt, platform::FolderLock::Attempt::kUnavailable);
  EXPECT_NE(error, "");
#endif
}

// The claim holds the folder, not its name. On Windows the folder cannot be moved while claimed
// (the claim does not share its deletion); on Linux it can, and its old path, with a folder made
// anew there, no longer leads to the claimed one.
TEST(FolderLockTest, AClaimedFolderStaysOrIsNoLongerTheOneItsOldPathLeadsTo) {
  TempFolder root;
  const fs::path install = root.path() / "install";
  fs::create_directories(install);
  platform::FolderLock::Attempt attempt;
  std::string error;
  std::unique_ptr<platform::FolderLock> held =
      platform::FolderLock::TryTake(install, &attempt, &error);
  ASSERT_TRUE(held) << error;
  boost::system::error_code moveError;
  fs::rename(install, root.path() / "moved", moveError);
#if defined(_WIN32)
  EXPECT_TRUE(moveError);
  EXPECT_TRUE(held->isNamedBy(install));
  held.reset();
  fs::rename(install, root.path() / "moved", moveError);
  EXPECT_FALSE(moveError) << moveError.message();
#else
  ASSERT_FALSE(moveError) << moveError.message();
  EXPECT_FALSE(held->isNamedBy(install));
  fs::create_directories(install);
  EXPECT_FALSE(held->isNamedBy(install));
  EXPECT_TRUE(held->isNamedBy(root.path() / "moved"));
#endif
}

#if !defined(_WIN32)
// Linux only, as another user and an earlier launcher act on the folder: there is no second user
// to become under Wine, and the earlier claim there is a named object (covered by its own code).

// A user who may only read the install folder locks everything that can be locked with what that
// user can open: the folder itself (as `flock -x` on it does) and the lock file. That neither
// keeps the owner's run from the claim nor gets that user the claim.
TEST(FolderLockTest, AUserWhoCanOnlyReadTheFolderNeitherTakesNorBlocksTheClaim) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to act as another user";
  TempFolder temp;
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  const fs::path install = temp.path() / "install";
  fs::create_directories(install);
  ASSERT_EQ(chmod(install.c_str(), 0755), 0);
  platform::FolderLock::Attempt attempt;
  std::string error;
  // A run before left its lock file.
  ASSERT_TRUE(platform::FolderLock::TryTake(install, &attempt, &error)) << error;
  struct stat status {};
  EXPECT_EQ(stat((install / platform::FolderLock::kLockFileName).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  int readerFolder = -1;
  const std::string reader = RunUnprivileged([&] {
    std::string result;
    readerFolder = open(install.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    result += readerFolder >= 0 && flock(readerFolder, LOCK_EX | LOCK_NB) == 0
                  ? "folder locked"
                  : "folder not locked";
    const int lockFile =
        open((install / platform::FolderLock::kLockFileName).c_str(), O_RDONLY | O_CLOEXEC);
    result += lockFile >= 0 ? ", lock file opened" : ", lock file not opened";
    if (lockFile >= 0)
      close(lockFile);
    platform::FolderLock::Attempt readerAttempt;
    std::string readerError;
    const bool taken =
        platform::FolderLock::TryTake(install, &readerAttempt, &readerError) != nullptr;
    result += taken                                                          ? ", claim taken"
              : readerAttempt == platform::FolderLock::Attempt::kUnavailable ? ", unavailable"
                                                                             : ", busy";
    return result;
  });
  EXPECT_EQ(reader, "folder locked, lock file not opened, unavailable");

  // The owner's run takes the claim all the same; only the earlier launchers' claim is the
  // reader's now, and it is not waited for.
  std::unique_ptr<platform::FolderLock> held =
      platform::FolderLock::TryTake(install, &attempt, &error);
  EXPECT_EQ(attempt, platform::FolderLock::Attempt::kTaken) << error;
  EXPECT_TRUE(held && !held->holdsEarlierClaim());
  if (readerFolder >= 0)
    close(readerFolder);
}

// A launcher of the version before, which locks the folder itself, started while this run holds
// the claim waits for it.
TEST(FolderLockTest, AnEarlierLauncherStartedMeanwhileFindsTheFolderLocked) {
  TempFolder folder;
  platform::FolderLock::Attempt attempt;
  std::string error;
  std::unique_ptr<platform::FolderLock> held =
      platform::FolderLock::TryTake(folder.path(), &attempt, &error);
  ASSERT_TRUE(held) << error;
  EXPECT_TRUE(held->holdsEarlierClaim());
  const int earlier = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(earlier, 0);
  EXPECT_NE(flock(earlier, LOCK_EX | LOCK_NB), 0);
  held.reset();
  EXPECT_EQ(flock(earlier, LOCK_EX | LOCK_NB), 0);
  close(earlier);
}
#endif

}  // namespace
