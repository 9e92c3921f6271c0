#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <X11/Xlib.h>
#endif

#include "app/core/display_scale.h"
#include "platform/display_dpi.h"
#if !defined(_WIN32)
#include "tests/screens/private_x_server.h"
#endif

namespace {

#if defined(_WIN32)

// The user's DPI setting as the display settings write it, through Wine's (or Windows') reg.exe.
constexpr wchar_t kMetricsKey[] = L"HKCU\\Control Panel\\Desktop\\WindowMetrics";

// Runs reg.exe with `arguments` and waits for it; its exit code.
DWORD Reg(const std::wstring& arguments) {
  std::wstring line = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "reg.exe did not start: " << GetLastError();
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The key as each case wants it: absent, present without the value, or with the value of a type.
// What was there before is put back at the end.
class DisplayScaleTest : public testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kMetricsKey + 5, 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
      had_key_ = true;
      DWORD value = 0;
      DWORD size = sizeof(value);
      had_value_ = RegGetValueW(key, nullptr, L"AppliedDPI", RRF_RT_REG_DWORD, nullptr, &value,
                                &size) == ERROR_SUCCESS;
      old_value_ = value;
      RegCloseKey(key);
    }
  }
  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (!had_key_) {
      Reg(std::wstring(L"delete \"") + kMetricsKey + L"\" /f");
    } else if (had_value_) {
      setValue(L"REG_DWORD", std::to_wstring(old_value_));
    } else {
      Reg(std::wstring(L"delete \"") + kMetricsKey + L"\" /v AppliedDPI /f");
    }
  }

  // The key cannot be taken from the user (it holds the other window metrics): this process's
  // HKEY_CURRENT_USER becomes an empty key of its own instead, until TearDown.
  void removeKey() {
    HKEY empty = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\CorvantaTests\\EmptyUser", 0,
                              nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &empty,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, empty), ERROR_SUCCESS);
    RegCloseKey(empty);
  }
  void removeValue() {
    Reg(std::wstring(L"add \"") + kMetricsKey + L"\" /f");
    Reg(std::wstring(L"delete \"") + kMetricsKey + L"\" /v AppliedDPI /f");
  }
  void setValue(const std::wstring& type, const std::wstring& data) {
    ASSERT_EQ(Reg(std::wstring(L"add \"") + kMetricsKey + L"\" /v AppliedDPI /t " + type +
                  L" /d " + data + L" /f"),
              0u);
  }

 private:
  bool had_key_ = false;
  bool had_value_ = false;
  DWORD old_value_ = 0;
};

TEST_F(DisplayScaleTest, AppliedDpiGoesThroughTheScaleTable) {
  struct Case {
    const wchar_t* value;
    float scale;
    unsigned dpi;
    bool result;
  };
  const Case cases[] = {
      {.value = L"96", .scale = 1.0f, .dpi = 96, .result = true},
      {.value = L"116", .scale = 1.0f, .dpi = 116, .result = true},
      {.value = L"117", .scale = 1.25f, .dpi = 117, .result = true},
      {.value = L"138", .scale = 1.25f, .dpi = 138, .result = true},
      {.value = L"139", .scale = 1.5f, .dpi = 139, .result = true},
      {.value = L"168", .scale = 1.5f, .dpi = 168, .result = true},
      {.value = L"169", .scale = 2.0f, .dpi = 169, .result = true},
      {.value = L"240", .scale = 2.0f, .dpi = 240, .result = true},
      {.value = L"1", .scale = 1.0f, .dpi = 1, .result = true},
      {.value = L"0", .scale = 1.0f, .dpi = 0, .result = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    setValue(L"REG_DWORD", c.value);
    float scale = -1;
    unsigned dpi = 12345;
    EXPECT_EQ(ReadDisplayScale(scale, dpi), c.result);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(dpi, c.dpi);
  }
}

// A missing key, a missing value and a value that is no DWORD all read as the defaults.
TEST_F(DisplayScaleTest, NoUsableValueMeansTheDefaults) {
  const std::function<void()> settings[] = {
      [this] { removeKey(); },
      [this] { removeValue(); },
      [this] { setValue(L"REG_SZ", L"120"); },
  };
  for (size_t i = 0; i < std::size(settings); ++i) {
    SCOPED_TRACE(i);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    settings[i]();
    float scale = -1;
    unsigned dpi = 12345;
    EXPECT_FALSE(ReadDisplayScale(scale, dpi));
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(dpi, 96u);
  }
}

#else

// Sets the display's resources to exactly `resources` (as `xrdb -load` does).
void LoadResources(const std::string& resources) {
  FILE* xrdb = popen("xrdb -nocpp -load -", "w");
  ASSERT_NE(xrdb, nullptr);
  std::fputs(resources.c_str(), xrdb);
  ASSERT_EQ(pclose(xrdb), 0);
}

class DisplayScaleTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs the X display that scripts/with-xvfb starts";
  }
  void TearDown() override { LoadResources(""); }
};

TEST_F(DisplayScaleTest, XftDpiGoesThroughTheScaleTable) {
  struct Case {
    const char* resources;
    float scale;
    unsigned dpi;
    bool result;
  };
  const Case cases[] = {
      {.resources = "Xft.dpi: 96\n", .scale = 1.0f, .dpi = 96, .result = true},
      {.resources = "Xft.dpi: 116\n", .scale = 1.0f, .dpi = 116, .result = true},
      {.resources = "Xft.dpi: 117\n", .scale = 1.25f, .dpi = 117, .result = true},
      {.resources = "Xft.dpi: 138\n", .scale = 1.25f, .dpi = 138, .result = true},
      {.resources = "Xft.dpi: 139\n", .scale = 1.5f, .dpi = 139, .result = true},
      {.resources = "Xft.dpi: 168\n", .scale = 1.5f, .dpi = 168, .result = true},
      {.resources = "Xft.dpi: 169\n", .scale = 2.0f, .dpi = 169, .result = true},
      {.resources = "Xft.dpi: 240\n", .scale = 2.0f, .dpi = 240, .result = true},
      {.resources = "Xft.dpi: 1\n", .scale = 1.0f, .dpi = 1, .result = true},
      // a fraction is truncated
      {.resources = "Xft.dpi: 120.7\n", .scale = 1.25f, .dpi = 120, .result = true},
      {.resources = "Xft.dpi: 0\n", .scale = 1.0f, .dpi = 0, .result = false},
      // garbage: as if it could not be read
      {.resources = "Xft.dpi: lots\n", .scale = 1.0f, .dpi = 96, .result = false},
      {.resources = "Xft.dpi: -120\n", .scale = 1.0f, .dpi = 96, .result = false},
      {.resources = "Xft.dpi: 99999999999\n", .scale = 1.0f, .dpi = 96, .result = false},
      // no Xft.dpi at all
      {.resources = "Xft.antialias: 1\n", .scale = 1.0f, .dpi = 96, .result = false},
      {.resources = "", .scale = 1.0f, .dpi = 96, .result = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    LoadResources(c.resources);
    float scale = -1;
    unsigned dpi = 12345;
    EXPECT_EQ(ReadDisplayScale(scale, dpi), c.result);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(dpi, c.dpi);
  }
}

TEST_F(DisplayScaleTest, NoDisplayMeansTheDefaults) {
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":9999", 1);
  float scale = -1;
  unsigned dpi = 0;
  EXPECT_FALSE(ReadDisplayScale(scale, dpi));
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(dpi, 96u);
}

// The server's client count once it is `expected`, or after many round trips: a connection that
// closed leaves the server's count only once the server has read its end.
int SettledClientCount(Display* display, int expected) {
  int count = ClientCount(display);
  for (int trip = 0; trip < 100 && count != expected; ++trip) {
    XSync(display, False);
    count = ClientCount(display);
  }
  return count;
}

// An X server with no other client resets when its last client leaves and refuses connections
// while it does (xvfb-run starts Xvfb so): the scale's connection must still be open when the
// window library makes its own, and go only when released.
TEST(DisplayConnectionTest, TheScaleReadKeepsItsConnectionUntilReleased) {
  PrivateXServer server(120);
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";
  const int alone = ClientCount(server.display());
  ASSERT_GE(alone, 1) << "no X-Resource extension";
  const char* outer = std::getenv("DISPLAY");
  const std::string restore = outer ? outer : "";
  setenv("DISPLAY", server.name().c_str(), 1);

  float scale = 0.0f;
  unsigned dpi = 0;
  EXPECT_TRUE(ReadDisplayScale(scale, dpi));
  EXPECT_EQ(dpi, 120u);
  // Still open, however long the server has had to notice a close.
  EXPECT_EQ(SettledClientCount(server.display(), alone), alone + 1);
  // A second read replaces it, never leaving the server without it.
  EXPECT_TRUE(ReadDisplayScale(scale, dpi));
  EXPECT_EQ(SettledClientCount(server.display(), alone), alone + 1);
  platform::ReleaseDisplayConnection();
  EXPECT_EQ(SettledClientCount(server.display(), alone), alone);
  platform::ReleaseDisplayConnection();  // nothing left to release

  if (outer)
    setenv("DISPLAY", restore.c_str(), 1);
  else
    unsetenv("DISPLAY");
}
#endif

TEST(ClampDisplayScaleTest, LimitsScaleAndDpi) {
  struct Case {
    float scale;
    unsigned dpi;
    float clamped_scale;
    unsigned clamped_dpi;
  };
  const Case cases[] = {
      {.scale = 2.0f, .dpi = 169, .clamped_scale = 1.5f, .clamped_dpi = 168},
      {.scale = 2.0f, .dpi = 240, .clamped_scale = 1.5f, .clamped_dpi = 168},
      {.scale = 1.5f, .dpi = 168, .clamped_scale = 1.5f, .clamped_dpi = 168},
      {.scale = 1.25f, .dpi = 120, .clamped_scale = 1.25f, .clamped_dpi = 120},
      {.scale = 1.0f, .dpi = 0, .clamped_scale = 1.0f, .clamped_dpi = 0},
  };
  for (const Case& c : cases) {
    float scale = c.scale;
    unsigned dpi = c.dpi;
    ClampDisplayScale(scale, dpi);
    EXPECT_EQ(scale, c.clamped_scale);
    EXPECT_EQ(dpi, c.clamped_dpi);
  }
}

}  // namespace
