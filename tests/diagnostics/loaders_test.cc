#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "diagnostics/base_loader.h"
#include "diagnostics/capi_loader.h"
#include "diagnostics/logapi_loader.h"
#include "platform/built_in_settings.h"
#include "platform/dynamic_module.h"
#include "platform/executable_path.h"
#include "platform/path_text.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// A loader for any module name, exposing the module's exports to the test.
class ProbeLoader : public BaseLoader {
 public:
  // load() is called here and not left to a base constructor, where moduleName() would not yet
  // reach this class and name_ would not exist.
  explicit ProbeLoader(std::string name) : name_(std::move(name)) { load(); }
  // Unloading must happen here: by the time the base destructor runs, clearFunctions() no longer
  // reaches this override.
  ~ProbeLoader() override { unload(); }

  template <typename Function>
  Function find(const char* export_name) const {
    // The caller must name the exact signature of the export, since the cast checks nothing. A
    // missing export comes back as null.
    return reinterpret_cast<Function>(symbol(export_name));
  }
  int resolved = 0;
  int cleared = 0;

 protected:
  void resolveFunctions() override { ++resolved; }
  void clearFunctions() override { ++cleared; }
  std::string moduleName() const override { return name_; }

 private:
  std::string name_;
};

using WhereFunction = const char* (*)();

TEST(LoadModuleTest, OnlyAnAbsolutePathIsLoadedNothingIsSearchedFor) {
  namespace fs = boost::filesystem;
  const fs::path tests = platform::ExecutablePath().parent_path();
  const std::string extension = platform::kModuleExtension;
  const fs::path previous = fs::current_path();
  fs::current_path(tests);
  struct Case {
    fs::path name;   // what the system's search would find, each
    fs::path whole;  // the same file by its absolute path
  };
  const Case cases[] = {
      // in the system loader's search path
      {.name = "probe_ldpath_only" + extension,
       .whole = tests / "ldpath" / ("probe_ldpath_only" + extension)},
      // beside the program
      {.name = "probe_beside" + extension, .whole = tests / ("probe_beside" + extension)},
      // relative to the current folder
      {.name = fs::path("lib") / ("probe_lib_only" + extension),
       .whole = tests / "lib" / ("probe_lib_only" + extension)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.string());
    platform::ModuleHandle by_name = platform::LoadModule(c.name);
    EXPECT_EQ(by_name, nullptr);
    platform::UnloadModule(by_name);
    platform::ModuleHandle whole = platform::LoadModule(c.whole);
    EXPECT_NE(whole, nullptr);
    platform::UnloadModule(whole);
  }
  fs::current_path(previous);
}

#if defined(_WIN32)
TEST(RestrictModuleSearchTest, ABareNameIsThenLookedForInTheSystemFolderOnly) {
  // Before: the system's standard search finds a module beside the program and one on the search
  // path by their names. Each is unloaded again, since a loaded module's name is found whatever
  // the search.
  const wchar_t* const planted[] = {L"probe_beside.dll", L"probe_ldpath_only.dll"};
  for (const wchar_t* name : planted) {
    HMODULE module = LoadLibraryW(name);
    EXPECT_NE(module, nullptr) << "before, " << platform::PathText(name);
    if (module)
      FreeLibrary(module);
  }
  platform::RestrictModuleSearch();
  for (const wchar_t* name : planted) {
    HMODULE module = LoadLibraryW(name);
    EXPECT_EQ(module, nullptr) << "after, " << platform::PathText(name);
    if (module)
      FreeLibrary(module);
  }
  // A system module still loads by its name (the window library loads several so).
  HMODULE system = LoadLibraryW(L"dwmapi.dll");
  EXPECT_NE(system, nullptr);
  if (system)
    FreeLibrary(system);
}
#endif

TEST(BaseLoaderTest, LoadsOnlyFromTheProgramsOwnFolders) {
  struct Case {
    const char* module;
    const char* expected_where;  // null: not loaded
  };
  const Case cases[] = {
      // in the system loader's search path and in lib: lib's
      {.module = "probe_search", .expected_where = "lib"},
      // only in program folder / lib
      {.module = "probe_lib_only", .expected_where = "lib"},
      // only in the system loader's search path
      {.module = "probe_ldpath_only", .expected_where = nullptr},
      // beside the program, where Windows' own search looks first
      {.module = "probe_beside", .expected_where = nullptr},
  // in program folder / modules, the Debian package's folder
#if defined(_WIN32)
      {.module = "probe_modules_only", .expected_where = nullptr},
#else
      {.module = "probe_modules_only", .expected_where = "modules"},
#endif
      // nowhere
      {.module = "probe_missing", .expected_where = nullptr},
      // a file that is not a module
      {.module = "probe_broken", .expected_where = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ProbeLoader loader(c.module);
    if (!c.expected_where) {
      EXPECT_FALSE(loader.isLoaded());
      EXPECT_EQ(loader.resolved, 0);
      continue;
    }
    ASSERT_TRUE(loader.isLoaded());
    EXPECT_EQ(loader.resolved, 1);
    auto where = loader.find<WhereFunction>("ProbeWhere");
    ASSERT_NE(where, nullptr);
    EXPECT_STREQ(where(), c.expected_where);
  }
}

TEST(BaseLoaderTest, TheModuleFolderSettingReplacesTheProgramsFolders) {
  namespace fs = boost::filesystem;
  const fs::path tests = platform::ExecutablePath().parent_path();
  const fs::path previous = fs::current_path();
  fs::current_path(tests);
  struct Case {
    const char* name;
    fs::path folder;
    const char* module;
    const char* expected_where;  // null: not loaded
  };
  const Case cases[] = {
      {.name = "the named folder's copy", .folder = tests / "ldpath", .module = "probe_search",
       .expected_where = "ldpath"},
      {.name = "only in the named folder", .folder = tests / "ldpath",
       .module = "probe_ldpath_only", .expected_where = "ldpath"},
      {.name = "lib no longer counts", .folder = tests / "ldpath", .module = "probe_lib_only",
       .expected_where = nullptr},
      // A relative folder would be the current folder's: the program's own folders count instead.
      {.name = "a relative folder", .folder = "ldpath", .module = "probe_search",
       .expected_where = "lib"},
      {.name = "a relative folder's module", .folder = "ldpath", .module = "probe_ldpath_only",
       .expected_where = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(platform::kModuleFolderSetting, c.folder.c_str(), 1);
    ProbeLoader loader(c.module);
    unsetenv(platform::kModuleFolderSetting);
    ASSERT_EQ(loader.isLoaded(), c.expected_where != nullptr);
    if (c.expected_where) {
      EXPECT_STREQ(loader.find<WhereFunction>("ProbeWhere")(), c.expected_where);
    }
  }
  fs::current_path(previous);
}

// The destructors call unload() once more after this, so it has to bear being repeated. It must
// also clear when nothing was loaded, and a later lookup has to give null, not an old address.
TEST(BaseLoaderTest, UnloadAlwaysClearsAndForgetsTheModule) {
  ProbeLoader loaded("probe_lib_only");
  ProbeLoader missing("probe_missing");
  loaded.unload();
  missing.unload();
  EXPECT_FALSE(loaded.isLoaded());
  EXPECT_EQ(loaded.cleared, 1);
  EXPECT_EQ(missing.cleared, 1);
  EXPECT_EQ(loaded.find<WhereFunction>("ProbeWhere"), nullptr);
}

// A loader that takes the program folder it is given instead of the executable's.
class FolderProbeLoader : public BaseLoader {
 public:
  FolderProbeLoader(std::string name, boost::filesystem::path folder)
      : name_(std::move(name)), folder_(std::move(folder)) {
    load();
  }
  ~FolderProbeLoader() override { unload(); }

 protected:
  void resolveFunctions() override {}
  void clearFunctions() override {}
  std::string moduleName() const override { return name_; }
  boost::filesystem::path programFolder() const override { return folder_; }

 private:
  const std::string name_;
  const boost::filesystem::path folder_;
};

TEST(BaseLoaderTest, NothingIsLoadedFromTheCurrentFolder) {
  namespace fs = boost::filesystem;
  // A module planted in the current folder, and in its "lib", where a relative program folder
  // would lead.
  TempFolder current;
  fs::create_directories(current.path() / "lib");
  const fs::path probe = platform::ExecutablePath().parent_path() / "lib" /
                         (std::string("probe_lib_only") + platform::kModuleExtension);
  const std::string planted = std::string("probe_planted") + platform::kModuleExtension;
  fs::copy_file(probe, current.path() / "lib" / planted);
  fs::copy_file(probe, current.path() / planted);
  const fs::path previous = fs::current_path();
  fs::current_path(current.path());

  struct Case {
    const char* name;
    fs::path folder;
    bool loaded;
  };
  std::vector<Case> cases = {
      {.name = "program folder unknown", .folder = fs::path(), .loaded = false},
      {.name = "relative program folder", .folder = fs::path("."), .loaded = false},
      {.name = "the folder itself as program folder", .folder = current.path(), .loaded = true},
      {.name = "the program's own folder",
       .folder = platform::ExecutablePath().parent_path(),
       .loaded = false},
  };
#if defined(_WIN32)
  // A Windows folder name may hold an unpaired surrogate, which has no UTF-8 form: the module is
  // looked for by the path itself (and is not there).
  cases.push_back({.name = "a program folder without UTF-8 form",
                   .folder = current.path() / L"no-utf8-\xD800",
                   .loaded = false});
#endif
  for (const Case& c : cases) {
    FolderProbeLoader loader("probe_planted", c.folder);
    EXPECT_EQ(loader.isLoaded(), c.loaded) << c.name;
  }
  fs::current_path(previous);
}

// The logging loader reloaded under another module name, to try modules that lack exports.
class RenamedLogLoader : public LOGAPILoader {
 public:
  explicit RenamedLogLoader(std::string name) : name_(std::move(name)) {
    // While the base constructor ran, moduleName() was still the base's own. Unloading first drops
    // that module and its functions before the new name takes effect.
    unload();  // the base constructor loaded "logging"
    load();
  }

 protected:
  std::string moduleName() const override { return name_; }

 private:
  std::string name_;
};

TEST(LOGAPILoaderTest, MissingTitleExportDropsOnlyTitles) {
  RenamedLogLoader loader("probe_push_only");
  ASSERT_TRUE(loader.isLoaded());
  loader.printTitle("dropped title");
  loader.push("kept record");

  // Opens the module a second time while `loader` holds it, and so reads the records that loader
  // pushed. A count of 1 shows that the title was not turned into a record.
  ProbeLoader probe("probe_push_only");
  auto count = probe.find<size_t (*)()>("ProbePushedCount");
  auto pushed = probe.find<const char* (*)(size_t)>("ProbePushed");
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(count(), 1u);
  EXPECT_STREQ(pushed(0), "kept record");
}

TEST(LOGAPILoaderTest, ModuleWithoutExportsOrNoModuleDoesNothing) {
  // This module can be loaded but has neither logging export. The calls below have no result to
  // check: the test is that they return without calling through a null pointer.
  RenamedLogLoader without_exports("probe_lib_only");
  EXPECT_TRUE(without_exports.isLoaded());
  without_exports.push("nowhere");
  without_exports.printTitle("nowhere");

  RenamedLogLoader missing("probe_missing");
  EXPECT_FALSE(missing.isLoaded());
  missing.push("nowhere");
  missing.printTitle("nowhere");
}

// Looks into the collector module from the side. Make it while the CAPILoader under test is alive,
// or it would see a freshly loaded module with no marks.
struct CollectorProbe {
  ProbeLoader module{"collector"};
  std::vector<std::string> marks() const {
    auto count = module.find<size_t (*)()>("ProbeMarkCount");
    auto mark = module.find<const char* (*)(size_t)>("ProbeMark");
    std::vector<std::string> result;
    for (size_t i = 0; i < count(); ++i)
      result.emplace_back(mark(i));
    return result;
  }
  int initializations() const { return module.find<int (*)()>("ProbeInitializations")(); }
};

TEST(CAPILoaderTest, InitializesOnceAndMarksBeginAndEnd) {
  CAPILoader loader;
  ASSERT_TRUE(loader.isLoaded());
  loader.markSection("SWAP BUFFERS", true);
  loader.markSection("SWAP BUFFERS", false);

  CollectorProbe probe;
  // Two marked sections and one construction, yet a single initialization.
  EXPECT_EQ(probe.initializations(), 1);
  EXPECT_EQ(probe.marks(), (std::vector<std::string>{"begin:SWAP BUFFERS", "end:SWAP BUFFERS"}));
}

TEST(CAPILoaderTest, EmptySlotsLeaveSectionsUnmarked) {
  // The variable is set just around the constructor, so the module has to take it up while
  // loading; the marks below run without it.
  setenv("PROBE_COLLECTOR_EMPTY", "1", 1);
  CAPILoader loader;
  unsetenv("PROBE_COLLECTOR_EMPTY");
  ASSERT_TRUE(loader.isLoaded());
  loader.markSection("SWAP BUFFERS", true);
  loader.markSection("SWAP BUFFERS", false);

  CollectorProbe probe;
  // Expecting 1 again counts on the module having been unloaded after the previous test, which
  // reset its counter.
  EXPECT_EQ(probe.initializations(), 1);
  EXPECT_TRUE(probe.marks().empty());
}

}  // namespace
