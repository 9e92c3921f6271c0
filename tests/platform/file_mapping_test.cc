#include "platform/file_mapping.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/generated_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

// What another program does to the file while its copy is mapped. `refusedOnWindows`: Windows
// refuses to shorten a mapped file, so the change fails there.
struct Change {
  const char* what;
  std::function<bool(const fs::path&)> apply;
  bool refusedOnWindows;
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.what;
}

bool Shorten(const fs::path& path, uint64_t size) {
  boost::system::error_code error;
  fs::resize_file(path, size, error);
  return !error && fs::file_size(path) == size;
}

class MapPrivateCopyTest : public testing::TestWithParam<Change> {};

// The mapping reads the bytes the file held when it was made, to the last one, whatever another
// program does to the file meanwhile; no name is left in the folder for the copy. Windows maps the
// file itself: a shortening is refused there, and bytes written into the file are seen.
TEST_P(MapPrivateCopyTest, TheMappedBytesAreTheFilesAsItWas) {
  TempFolder folder;
  // Not a whole number of pages, so that the last page is a partial one.
  const std::string original = RandomBytes(1, (1 << 20) + 123);
  const fs::path path = folder.write("old.bin", original);
  platform::FileOpenError openError;
  platform::File file = platform::OpenFile(path, platform::FileOpenOptions{}, &openError);
  ASSERT_TRUE(file.isOpen()) << openError.text;
  // Wherever an earlier reader left the position, the copy starts at the first byte.
  char first[100];
  ASSERT_EQ(file.read(first, sizeof(first)), 100);

  platform::FileMapping mapping;
  std::string error;
  ASSERT_TRUE(platform::MapPrivateCopy(file, folder.path(), ".scratch", &mapping, &error)) << error;
  file.close();
  const bool changed = GetParam().apply(path);
#if defined(_WIN32)
  EXPECT_EQ(changed, !GetParam().refusedOnWindows);
#else
  EXPECT_TRUE(changed);
#endif

  ASSERT_EQ(mapping.size(), original.size());
  const std::string mapped(reinterpret_cast<const char*>(mapping.data()), mapping.size());
#if defined(_WIN32)
  if (changed) {
    EXPECT_EQ(mapped, ReadFileText(path));
  } else {
    EXPECT_EQ(mapped, original);
  }
#else
  EXPECT_EQ(mapped, original);
#endif
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder.path()), end; it != end; ++it)
    names.push_back(it->path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"old.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes,
    MapPrivateCopyTest,
    testing::Values(Change{"CutToHalf", [](const fs::path& path) { return Shorten(path, 1 << 19); },
                           true},
                    Change{"Emptied", [](const fs::path& path) { return Shorten(path, 0); }, true},
                    Change{"Rewritten",
                           [](const fs::path& path) {
                             std::fstream out(path.string(),
                                              std::ios::in | std::ios::out | std::ios::binary);
                             const std::string other = RandomBytes(2, 1 << 20);
                             out.write(other.data(), static_cast<std::streamsize>(other.size()));
                             return static_cast<bool>(out.flush());
                           },
                           false}),
    [](const testing::TestParamInfo<Change>& info) { return info.param.what; });

}  // namespace
