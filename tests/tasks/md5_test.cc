#include "updater/tasks/md5.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "tests/support/host_shell_win.h"
#endif
#include "updater/tasks/check_file_function.h"
#include "updater/tasks/path_exists.h"

namespace updater::tasks {
namespace {

// md5sum's digest of the file, computed outside this process.
std::string Md5SumOf(const boost::filesystem::path& path) {
#if defined(_WIN32)
  // The host's md5sum, under Wine.
  TempFolder folder;
  const boost::filesystem::path printed = folder.path() / "digest";
  if (RunHostShell("md5sum " + ShellQuoted(HostPathOf(path)) + " > " +
                   ShellQuoted(HostPathOf(printed))) != 0)
    return {};
  // md5sum prints the digest first and the file name after it, so the first 32 characters are the
  // digest alone.
  return ReadFileText(printed).substr(0, 32);
#else
  const std::string command = "md5sum '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return {};
  char text[33] = {};
  const size_t got = fread(text, 1, 32, pipe);
  pclose(pipe);
  // A command that prints no digest gives a shorter string, which the caller's size check catches
  // before any comparison.
  return std::string(text, got);
#endif
}

// The product alone repeats every 256 bytes; adding i / 1000 shifts it, so blocks at different
// offsets differ: byte 0 is 0, byte 1024 is 1 and byte 1048576 is 24. A block skipped or hashed
// twice then shows in the digest.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 31 + i / 1000) & 0xff);
  return bytes;
}

TEST(Md5Test, KnownDigestsOfBuffersStringsAndFiles) {
  struct Case {
    std::string bytes;
    std::string hex;
  };
  // The third input needs its explicit length of 3, or the string would end at the zero byte.
  const std::vector<Case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(digestToHex(md5Buffer(c.bytes.data(), c.bytes.size())), c.hex);
    EXPECT_EQ(digestToHex(md5String(c.bytes)), c.hex);
    const auto path = folder.write("file" + std::to_string(i), c.bytes);
    EXPECT_EQ(digestToHex(md5File(path)), c.hex);
  }
}

TEST(Md5Test, FilesAcrossBufferBoundariesMatchMd5sum) {
  TempFolder folder;
  for (size_t size : {size_t{1048576}, size_t{1048577}, size_t{3 * 1048576 + 17}}) {
    SCOPED_TRACE(size);
    const std::string bytes = PatternBytes(size);
    const auto path = folder.write("big" + std::to_string(size), bytes);
    const std::string expected = Md5SumOf(path);
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(digestToHex(md5File(path)), expected);
    EXPECT_EQ(digestToHex(md5Buffer(bytes.data(), bytes.size())), expected);
  }
}

TEST(Md5Test, UnreadablePathsGiveTheZeroDigest) {
  TempFolder folder;
  const std::string zero(32, '0');
  EXPECT_EQ(digestToHex(md5File(folder.path() / "missing")), zero);
  EXPECT_EQ(digestToHex(md5File(folder.path())), zero);
}

// One opening tells what PathExists and md5File tell of the path, whatever is there.
TEST(Md5Test, PresentFileIsWhatPathExistsAndTheFileDigestSay) {
  TempFolder folder;
  const auto file = folder.write("a/abc.txt", "abc");
  const auto empty = folder.write("a/empty", "");
  boost::filesystem::create_directories(folder.path() / "dir");
  struct Case {
    boost::filesystem::path path;
    bool exists;
    std::string md5;
  };
  const std::string zero(32, '0');
  std::vector<Case> cases = {
      {file, true, "900150983cd24fb0d6963f7d28e17f72"},
      {empty, true, "d41d8cd98f00b204e9800998ecf8427e"},
      {folder.path() / "missing", false, zero},
      {folder.path() / "no-folder" / "missing", false, zero},
      // A file where a folder should be on the way.
      {file / "below", false, zero},
      // A folder is there, but is no file.
      {folder.path() / "dir", true, zero},
  };
#if !defined(_WIN32)
  boost::filesystem::create_symlink(file, folder.path() / "link");
  boost::filesystem::create_symlink(folder.path() / "gone", folder.path() / "dangling");
  cases.push_back({folder.path() / "link", true, "900150983cd24fb0d6963f7d28e17f72"});
  cases.push_back({folder.path() / "dangling", false, zero});
  // A file that cannot be opened is there all the same (the owner's permission bits do not stop
  // a privileged user, who reads it).
  const auto locked = folder.write("locked", "abc");
  boost::filesystem::permissions(locked, boost::filesystem::no_perms);
  FILE* probe = std::fopen(locked.c_str(), "rb");
  const bool readable = probe != nullptr;
  if (probe)
    std::fclose(probe);
  cases.push_back({locked, true, readable ? "900150983cd24fb0d6963f7d28e17f72" : zero});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const PresentFile present = md5PresentFile(c.path);
    EXPECT_EQ(present.exists, c.exists);
    EXPECT_EQ(digestToHex(present.digest), c.md5);
    EXPECT_EQ(present.exists, PathExists(c.path));
    EXPECT_EQ(present.digest, md5File(c.path));
  }
}

TEST(CheckFileFunctionTest, MatchesOnlyTheExactLowerCaseDigestOfAnExistingFile) {
  TempFolder folder;
  const auto file = folder.write("a/abc.txt", "abc");
  boost::filesystem::create_directories(folder.path() / "dir");
  const std::string abc = "900150983cd24fb0d6963f7d28e17f72";
  struct Case {
    boost::filesystem::path path;
    std::string md5;
    bool expected;
  };
  // A missing file is refused even with the zero digest that md5File gives for it, so existence
  // counts separately from the digest.
  const std::vector<Case> cases = {
      {file, abc, true},
      {file, "900150983CD24FB0D6963F7D28E17F72", false},
      {file, abc.substr(0, 31), false},
      {file, abc + " ", false},
      {folder.path() / "missing", std::string(32, '0'), false},
      // A directory exists but hashes to the zero digest, which no listed file has.
      {folder.path() / "dir", abc, false},
      {folder.path() / "dir", std::string(32, '0'), true},
  };
  CheckFileFunction check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + c.md5);
    EXPECT_EQ(check.checkFile(c.path, c.md5), c.expected);
  }
}

}  // namespace
}  // namespace updater::tasks
