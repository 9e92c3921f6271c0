/*
 * Checks platform::WriteAll by writing generated bytes and reading the files back for comparison.
 * WriteToFile opens, writes and closes in one call, so a test sees a single result for the whole
 * path. The cases cover sizes around kCopySize, two threads writing at once and, outside Windows,
 * a device that refuses data.
 */
#include "platform/write_all.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

constexpr size_t kCopySize = 256 * 1024;

// Bytes that differ from one position to the next, so that a part written twice, skipped or out
// of order shows.
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  // The i * 7 term alone repeats after 256 bytes; i / 251 shifts it, so equal offsets in
  // neighbouring blocks differ. Position 0 gives 0, while position 256 gives 1792 + 1, which masks
  // to 1.
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return text;
}

bool WriteToFile(const boost::filesystem::path& path, const std::string& content) {
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kWrite;
  options.creation = platform::FileCreation::kCreateOrTruncate;
  platform::FileOpenError error;
  platform::File file = platform::OpenFile(path, options, &error);
  if (!file.isOpen())
    return false;
  const bool written = platform::WriteAll(file.native(), content.data(), content.size());
  // close() comes first so that it runs even after a failed write, and its own failure counts too.
  return file.close() && written;
}

TEST(WriteAllTest, EverySizeArrivesWholeAndInOrder) {
  TempFolder folder;
  const boost::filesystem::path path = folder.path() / "out.bin";
  for (size_t size :
       {size_t{0}, size_t{1}, kCopySize - 1, kCopySize, kCopySize + 1, 3 * kCopySize + 5}) {
    SCOPED_TRACE(size);
    const std::string content = Pattern(size);
    ASSERT_TRUE(WriteToFile(path, content));
    EXPECT_TRUE(ReadFileText(path) == content);
  }
}

TEST(WriteAllTest, LargeWritesOnTwoThreadsAtOnceKeepTheirOwnBytes) {
  TempFolder folder;
  const std::string first = Pattern(5 * kCopySize + 3);
  const std::string second(4 * kCopySize + 9, 'x');
  // Each flag is written by one thread, and second_ok is read only after join().
  bool first_ok = false;
  bool second_ok = false;
  std::thread other([&] { second_ok = WriteToFile(folder.path() / "b", second); });
  first_ok = WriteToFile(folder.path() / "a", first);
  other.join();
  EXPECT_TRUE(first_ok && second_ok);
  EXPECT_TRUE(ReadFileText(folder.path() / "a") == first);
  EXPECT_TRUE(ReadFileText(folder.path() / "b") == second);
}

#if !defined(_WIN32)
// Linux has a device that is always full; Windows has none.
TEST(WriteAllTest, AFullDiskIsAFailureForSmallAndLargeWrites) {
  for (size_t size : {size_t{10}, 2 * kCopySize}) {
    SCOPED_TRACE(size);
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string content = Pattern(size);
    EXPECT_FALSE(platform::WriteAll(fd, content.data(), content.size()));
    ::close(fd);
  }
}
#endif

}  // namespace
