#include "net/relative_file_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Names every system takes for places inside the folder.
const std::vector<std::string> kUsableEverywhere = {
    "a",
    "lib/Corvanta.exe",
    "a/./b",
    "..a",
    "a//b",
    "CONSOLE",
    "com10",
    "COM0",
    "lib/con_x.txt",
    "a.corvanta-download-x",
    "corvanta-download-x/a",
    "\xce\xb1\xce\xb2/\xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x98\x80.bin",  // Greek, Chinese, an emoji
};

// Names that leave the folder, name no file, or are the launcher's own, on any system.
const std::vector<std::string> kRefusedEverywhere = {
    "",
    "/",
    "/etc/passwd",
    "..",
    "../a",
    "a/../b",
    "a/..",
    "a/b/../../..",
    ".",
    "./",
    "a/",
    "a/.",
    ".corvanta-download-",
    ".corvanta-download-AbCdE12345",
    "lib/.corvanta-download-../p",
    ".corvanta-download-x/a",
};

#if defined(_WIN32)
const std::vector<std::string> kUsableHere = {
    "lib\\Corvanta.exe",  // the other separator
    "a\\.\\b",
    "a.b",
    "a .b",
};
const std::vector<std::string> kRefusedHere = {
    // Parents and roots with the other separator.
    "..\\..\\x.exe",
    "a\\..\\..\\b",
    "lib/..\\..\\b",
    "\\x",
    "\\\\server\\share\\x",
    "//server/share/x",
    "\\\\?\\C:\\x",
    "\\\\.\\PhysicalDrive0",
    // Drives and alternate data streams.
    "C:\\Windows\\x.exe",
    "C:/Windows/x.exe",
    "C:x",
    "name:stream",
    "lib/Corvanta.exe:Zone.Identifier",
    // A trailing dot or space, which the system drops ("a." would be "a").
    "a.",
    "a..",
    "a/...",
    "a ",
    "lib /a",
    // Device names, in any case, with any extension, in any component.
    "CON",
    "con.txt",
    "lib/Nul.tar.gz",
    "aux .txt",
    "PRN",
    "COM1",
    "lpt9.dll",
    "lib\\com5\\a",
    "COM\xc2\xb9",  // a superscript one
    "LPT\xc2\xb3.txt",
    // The launcher's mark in any case, and a folder name with the other separator.
    ".CORVANTA-DOWNLOAD-x",
    "lib\\.Corvanta-Download-x\\a",
    "a\\",
    "a\\.",
    // Control characters and text that is not UTF-8.
    "a\x01" "b",
    "a\tb",
    "\xff.bin",
    "\xc3",
};
#else
const std::vector<std::string> kUsableHere = {
    // Linux names are bytes: these are ordinary file names there.
    "a..", "a/...", "a ", "a\\..\\b", "..\\a", "C:x", "name:stream", "con.txt", "COM1",
};
const std::vector<std::string> kRefusedHere = {};
#endif

TEST(RelativeFileNameTest, OnlyNamesInsideTheFolderAreUsable) {
  for (const std::vector<std::string>* names : {&kUsableEverywhere, &kUsableHere}) {
    for (const std::string& name : *names)
      EXPECT_TRUE(IsUsableRelativeFilename(name)) << testing::PrintToString(name);
  }
  for (const std::vector<std::string>* names : {&kRefusedEverywhere, &kRefusedHere}) {
    for (const std::string& name : *names)
      EXPECT_FALSE(IsUsableRelativeFilename(name)) << testing::PrintToString(name);
  }
}

struct KeyCase {
  std::string first;
  std::string second;
  bool sameFile;
};

TEST(RelativeFileNameTest, NamesOfOneFileHaveOneKey) {
  std::vector<KeyCase> cases = {
      {.first = "lib/a", .second = "lib//a", .sameFile = true},
      {.first = "lib/a", .second = "./lib/a", .sameFile = true},
      {.first = "lib/a", .second = "lib/./a/", .sameFile = true},
      {.first = "lib/a", .second = "lib/b", .sameFile = false},
      {.first = "lib/a", .second = "lib/a/b", .sameFile = false},
      {.first = "a.b", .second = "a/b", .sameFile = false},
  };
#if defined(_WIN32)
  // The file system compares names without case, and takes either separator.
  const std::vector<KeyCase> here = {
      {.first = "lib/a", .second = "lib\\a", .sameFile = true},
      {.first = "lib/a", .second = "LIB/A", .sameFile = true},
      {.first = "Lib\\Corvanta.EXE", .second = "lib/corvanta.exe", .sameFile = true},
      {.first = ".\\lib\\\\a", .second = "lib/a", .sameFile = true},
      // Greek alpha beta in either case.
      {.first = "\xce\xb1\xce\xb2", .second = "\xce\x91\xce\x92", .sameFile = true},
      {.first = "\xce\xb1", .second = "a", .sameFile = false},
  };
#else
  const std::vector<KeyCase> here = {
      {.first = "lib/a", .second = "lib\\a", .sameFile = false},
      {.first = "lib/a", .second = "LIB/A", .sameFile = false},
  };
#endif
  cases.insert(cases.end(), here.begin(), here.end());
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first) + " and " + testing::PrintToString(c.second));
    EXPECT_EQ(FileKey(c.first) == FileKey(c.second), c.sameFile)
        << testing::PrintToString(FileKey(c.first)) << " "
        << testing::PrintToString(FileKey(c.second));
  }
  // The key is joined by "/" and is itself a name of the same file.
  EXPECT_EQ(FileKey("./a//b/"), FileKey("a/b"));
  EXPECT_EQ(FileKey(FileKey("./a//b/")), FileKey("a/b"));
}

}  // namespace
