/*
 * Checks the path helpers and writeFile against the real file system, with separate path tests for
 * Windows and for other systems. The long-path test copies a small helper program into a deep
 * folder, runs it through Output and compares what it prints with where it lies. The
 * roaming-folder test rewrites environment variables of the whole process, so it puts HOME back at
 * the end. The writeFile tests read the file back and collect the log records to judge failures.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

#if !defined(_WIN32)
// Collects the command's standard output through a pipe. A pipe that cannot be opened gives an
// empty string, which the caller's comparison then reports as a mismatch.
std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return output;
  char buffer[4096];
  // fread returns 0 at the end of the stream or on an error, and both end the loop. Appending by
  // count keeps zero bytes.
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST(FoldersTest, ProgramLibAndPlayerPathsHangOffTheExecutable) {
  const fs::path executable = GetExecutablePath();
  // The link in /proc is spelled differently from the path it leads to, so the test asks whether
  // both are the same file.
  EXPECT_TRUE(fs::equivalent(executable, fs::path("/proc/self/exe")));
  EXPECT_EQ(GetProgramFolder(), executable.parent_path());
  EXPECT_EQ(GetLibFolder("/opt/corvanta"), fs::path("/opt/corvanta/lib"));
  EXPECT_EQ(GetPlayerPath("/opt/corvanta"), fs::path("/opt/corvanta/lib/Corvanta.exe"));
}

// Linux names have no length limit of their own; a Windows path this long would need a
// long-path-enabled system.
TEST(FoldersTest, ExecutablePathLongerThanTheFirstBufferIsWhole) {
  TempFolder folder;
  fs::path deep = folder.path();
  // Twelve names of 100 characters, each with a separator, add 1212 characters. Each name stays
  // under the usual limit of 255 bytes, and the whole path under Linux's 4096.
  for (int i = 0; i < 12; ++i)
    deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path copy = deep / "print_executable_path";
  fs::copy_file(PRINT_EXECUTABLE_PATH, copy);
  // The copy must be executable, or the shell could not start it.
  fs::permissions(copy, fs::owner_all);
  ASSERT_GT(copy.string().size(), 1040u);  // past two doublings of the 520-byte buffer
  // The helper prints no newline, so the output has to equal the path exactly; a cut path would
  // show here.
  EXPECT_EQ(Output(copy.string()), copy.string());
}

TEST(FoldersTest, RoamingFolderComesFromTheDataHome) {
  // Copied into a string before the loop, because setenv and unsetenv may invalidate the pointer
  // getenv returned.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  struct Case {
    const char* data_home;  // null: unset
    const char* home;
    fs::path expected;
  };
  // A relative data home is passed over in favour of the one under HOME. With neither variable set
  // the result is an empty path, not a guess.
  const Case cases[] = {
      {.data_home = "/data/home", .home = "/home/u", .expected = "/data/home"},
      {.data_home = "relative/data", .home = "/home/u", .expected = "/home/u/.local/share"},
      {.data_home = nullptr, .home = "/home/u", .expected = "/home/u/.local/share"},
      {.data_home = nullptr, .home = nullptr, .expected = fs::path()},
  };
  for (const Case& c : cases) {
    c.data_home ? setenv("XDG_DATA_HOME", c.data_home, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(GetRoamingFolder(), c.expected);
  }
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
}
#else
TEST(FoldersTest, ProgramLibAndPlayerPathsHangOffTheExecutable) {
  const fs::path executable = GetExecutablePath();
  EXPECT_TRUE(executable.is_absolute());
  // Tied to the name of the test program: renaming that target means changing this line too.
  EXPECT_EQ(executable.filename(), fs::path("app_tests.exe"));
  EXPECT_TRUE(fs::is_regular_file(executable));
  EXPECT_EQ(GetProgramFolder(), executable.parent_path());
  EXPECT_EQ(GetLibFolder("C:\\Corvanta"), fs::path("C:\\Corvanta\\lib"));
  // Compared as text so that the separators count as well; path equality goes element by element.
  EXPECT_EQ(GetPlayerPath("C:\\Corvanta").string(), "C:\\Corvanta\\lib\\Corvanta.exe");
}

// The shell's roaming application-data folder, which already ends in "Roaming": the folder itself.
TEST(FoldersTest, RoamingFolderIsTheShellsApplicationDataFolder) {
  const wchar_t* app_data = _wgetenv(L"APPDATA");
  ASSERT_NE(app_data, nullptr);
  EXPECT_TRUE(fs::equivalent(GetRoamingFolder(), fs::path(app_data)));
  EXPECT_EQ(GetRoamingFolder().filename(), fs::path("Roaming"));
}
#endif

TEST(WriteFileTest, CreatesTruncatesAndWritesExactBytes) {
  TempFolder folder;
  const fs::path file = folder.path() / "data.bin";
  // The length is given because the bytes start with a zero: without it the string would be empty.
  const std::string bytes("\x00\x01\xff binary\n", 11);
  ASSERT_TRUE(writeFile(file, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(ReadFileText(file), bytes);

  // A count of zero still opens and truncates the file, and "xyz" is ignored: the 11 bytes from
  // before are gone.
  ASSERT_TRUE(writeFile(file, "xyz", 0));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteFileTest, FailuresAreWarningsAndFalse) {
  TempFolder folder;
  LogCapture capture;
  const fs::path missing = folder.path() / "no-such-folder" / "file.bin";
  EXPECT_FALSE(writeFile(missing, "abc", 3));
  EXPECT_FALSE(fs::exists(missing));
  // The checks further down expect just the newer record, so they count on this call leaving the
  // capture empty.
  EXPECT_EQ(capture.messagesOf("writeFile"),
            std::vector<std::string>{"Failed to open file " + missing.string()});

#if defined(_WIN32)
  // A Windows name may hold an unpaired surrogate, which has no UTF-8 form: the record says so.
  const fs::path unnamed = folder.path() / L"no-such-folder-\xD800" / "file.bin";
  EXPECT_FALSE(writeFile(unnamed, "abc", 3));
  EXPECT_EQ(capture.messagesOf("writeFile"),
            std::vector<std::string>{"Failed to open file bad unicode"});
#else
  // /dev/full accepts the open and fails every write: the bytes were not stored.
  EXPECT_FALSE(writeFile("/dev/full", "abc", 3));
  const auto records = capture.take();
  ASSERT_EQ(records.size(), 1u);
  // rfind with position 0 tries the start of the string alone, so this is a "starts with" test.
  EXPECT_EQ(records[0].rfind("[W]", 0), 0u);
  EXPECT_EQ(RecordMessage(records[0]), "Failed to write file /dev/full");
#endif
}

TEST(WriteFileTest, NamesOfAnyLanguage) {
  TempFolder folder;
  // Greek and Chinese folder and file names, and a character beyond U+FFFF.
  const fs::path file = folder.path() / fs::path("\xce\xb1\xce\xb2") /
                        fs::path("\xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x98\x80.bin");
  fs::create_directories(file.parent_path());
  // A carriage return, a newline, a zero and 0xff: text-mode translation or string handling that
  // stops at zero would change them.
  const std::string bytes("\r\n\x00\xff", 4);
  ASSERT_TRUE(writeFile(file, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(ReadFileText(file), bytes);
}

}  // namespace
