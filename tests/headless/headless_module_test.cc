// Where the updater executable takes its logging module from: only the folder it keeps its
// modules in, never a module that someone put beside it (a launcher saved into a downloads folder
// shares it with whatever else was downloaded) or into a folder of the system's search path.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

class HeadlessModuleTest : public HeadlessUpdateTest {
 protected:
  HeadlessModuleTest() {
    startReferenceService();
    addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  }

  // A run with the program's own folders only (no CORVANTA_MODULE_FOLDER), the planted module
  // beside the program and first on the system's search path.
  HeadlessRun runWithPlantedModule() {
    const fs::path planted(PLANTED_LOGGING_MODULE);
    fs::copy_file(planted, programFolder() / planted.filename());
    HeadlessRunSetup setup = headlessRunSetup({});
    setup.moduleFolder.clear();
    setup.environment.push_back("CORVANTA_PLANTED_MARKER=" + marker().string());
    const std::string plantedFolder = fs::absolute(planted.parent_path()).make_preferred().string();
#if defined(_WIN32)
    const char* path = std::getenv("PATH");
    setup.environment.push_back("PATH=" + plantedFolder + (path ? ";" + std::string(path) : ""));
#else
    setup.environment.push_back("LD_LIBRARY_PATH=" + plantedFolder);
#endif
    return RunHeadlessUpdater(setup);
  }

  fs::path marker() const { return root() / "planted-module-marker.txt"; }
};

TEST_F(HeadlessModuleTest, TheModuleInLibIsLoadedAndOneBesideTheProgramIsNot) {
  // The program's own module, in its lib (which makes the program folder a portable install).
  const fs::path planted(PLANTED_LOGGING_MODULE);
  fs::create_directories(programFolder() / "lib");
  fs::copy_file(fs::path(LOGGING_MODULE_DIR) / planted.filename(),
                programFolder() / "lib" / planted.filename());

  const HeadlessRun result = runWithPlantedModule();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.printed(kReadyText));
  EXPECT_FALSE(fs::exists(marker())) << ReadFileText(marker());
  // The records reached the log through the module in lib.
  EXPECT_TRUE(result.logged("I createHProcess: startup result 1"))
      << testing::PrintToString(result.log);
}

TEST_F(HeadlessModuleTest, WithoutAModuleInLibNoneIsLoaded) {
  const HeadlessRun result = runWithPlantedModule();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.printed(kReadyText));
  EXPECT_FALSE(fs::exists(marker())) << ReadFileText(marker());
  EXPECT_TRUE(result.log.empty()) << testing::PrintToString(result.log);
}

}  // namespace
