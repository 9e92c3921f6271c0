#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/core/display_scale.h"

namespace {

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
      {"Xft.dpi: 96\n", 1.0f, 96, true},
      {"Xft.dpi: 116\n", 1.0f, 116, true},
      {"Xft.dpi: 117\n", 1.25f, 117, true},
      {"Xft.dpi: 138\n", 1.25f, 138, true},
      {"Xft.dpi: 139\n", 1.5f, 139, true},
      {"Xft.dpi: 168\n", 1.5f, 168, true},
      {"Xft.dpi: 169\n", 2.0f, 169, true},
      {"Xft.dpi: 240\n", 2.0f, 240, true},
      {"Xft.dpi: 1\n", 1.0f, 1, true},
      {"Xft.dpi: 120.7\n", 1.25f, 120, true},  // a fraction is truncated
      {"Xft.dpi: 0\n", 1.0f, 0, false},
      {"Xft.dpi: lots\n", 1.0f, 96, false},  // garbage: as if it could not be read
      {"Xft.dpi: -120\n", 1.0f, 96, false},
      {"Xft.dpi: 99999999999\n", 1.0f, 96, false},
      {"Xft.antialias: 1\n", 1.0f, 96, false},  // no Xft.dpi at all
      {"", 1.0f, 96, false},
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

TEST(ClampDisplayScaleTest, LimitsScaleAndDpi) {
  struct Case {
    float scale;
    unsigned dpi;
    float clamped_scale;
    unsigned clamped_dpi;
  };
  const Case cases[] = {
      {2.0f, 169, 1.5f, 168},   {2.0f, 240, 1.5f, 168}, {1.5f, 168, 1.5f, 168},
      {1.25f, 120, 1.25f, 120}, {1.0f, 0, 1.0f, 0},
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
