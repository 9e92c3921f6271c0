// The built-in atlases hold their art where the widgets and screens look for it: the regions below
// are written out here as the painter and the screens use them, independently of the generator.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/embedded_assets.h"
#include "gui/player_gui_constants.h"
#include "gui/png_decoder.h"
#include "gui/window_icon.h"

namespace {

struct Region {
  int x, y, w, h;
};

// One frame set: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
using FrameSet = std::vector<Region>;

const FrameSet kFrameSets[] = {
    // Button frame, corners of 10: normal, hovered, pressed.
    {{1, 471, 10, 10},
     {13, 447, 4, 10},
     {1, 459, 10, 10},
     {95, 1, 10, 4},
     {131, 1, 4, 4},
     {1, 507, 10, 4},
     {1, 447, 10, 10},
     {13, 435, 4, 10},
     {1, 435, 10, 10}},
    {{35, 1, 10, 10},
     {13, 471, 4, 10},
     {23, 1, 10, 10},
     {107, 1, 10, 4},
     {131, 7, 4, 4},
     {95, 7, 10, 4},
     {1, 495, 10, 10},
     {13, 459, 4, 10},
     {1, 483, 10, 10}},
    {{83, 1, 10, 10},
     {13, 495, 4, 10},
     {71, 1, 10, 10},
     {119, 1, 10, 4},
     {137, 1, 4, 4},
     {107, 7, 10, 4},
     {59, 1, 10, 10},
     {13, 483, 4, 10},
     {47, 1, 10, 10}},
    // Border frame, corners of 20: normal, hovered, pressed.
    {{1, 67, 20, 20},
     {7, 265, 4, 20},
     {1, 45, 20, 20},
     {1, 293, 20, 4},
     {13, 507, 4, 4},
     {1, 287, 20, 4},
     {1, 23, 20, 20},
     {1, 265, 4, 20},
     {1, 1, 20, 20}},
    {{1, 155, 20, 20},
     {1, 311, 4, 20},
     {1, 133, 20, 20},
     {1, 305, 20, 4},
     {119, 7, 4, 4},
     {1, 299, 20, 4},
     {1, 111, 20, 20},
     {13, 265, 4, 20},
     {1, 89, 20, 20}},
    {{1, 243, 20, 20},
     {13, 311, 4, 20},
     {1, 221, 20, 20},
     {1, 339, 20, 4},
     {125, 7, 4, 4},
     {1, 333, 20, 4},
     {1, 199, 20, 20},
     {7, 311, 4, 20},
     {1, 177, 20, 20}},
};
enum Piece {
  kTopLeft,
  kTop,
  kTopRight,
  kLeft,
  kCentre,
  kRight,
  kBottomLeft,
  kBottom,
  kBottomRight
};

const Region kSolidPatch{137, 7, 4, 4};
const Region kBackground{1, 1, 860, 553};
const Region kWordmark{1, 556, 510, 50};
const Region kRing{863, 1, 98, 98};
const Region kRunIcon{963, 1, 32, 32};
const Region kInstallIcon{963, 35, 32, 32};

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

class Atlas {
 public:
  explicit Atlas(const char* name) {
    const ImageBlob blob = PlayerGUIConstants::getSurface(name);
    std::string error;
    result_ = DecodePng(blob.data, blob.length, png_, error);
  }

  bool decoded() const { return result_ == PngDecodeResult::kDecoded && png_.channels == 4; }
  int width() const { return png_.width; }
  int height() const { return png_.height; }

  Rgba at(int x, int y) const {
    const uint8_t* p = &png_.pixels[(static_cast<size_t>(y) * png_.width + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  }

  // Pixels of the region whose alpha passes `test`.
  template <typename Test>
  int count(const Region& r, Test test) const {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x)
        n += test(at(x, y)) ? 1 : 0;
    }
    return n;
  }

  // The first pixel outside every region grown by `margin` that is not fully transparent; all -1
  // when there is none.
  std::pair<int, int> strayPixel(const std::vector<Region>& regions, int margin) const {
    for (int y = 0; y < png_.height; ++y) {
      for (int x = 0; x < png_.width; ++x) {
        const bool inside = std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
          return x >= r.x - margin && y >= r.y - margin && x < r.x + r.w + margin &&
                 y < r.y + r.h + margin;
        });
        if (!inside && at(x, y).a != 0)
          return {x, y};
      }
    }
    return {-1, -1};
  }

 private:
  DecodedPng png_;
  PngDecodeResult result_;
};

bool Opaque(const Rgba& p) {
  return p.a == 255;
}
bool Drawn(const Rgba& p) {
  return p.a != 0;
}
bool DrawnNotWhite(const Rgba& p) {
  return p.a != 0 && (p.r != 255 || p.g != 255 || p.b != 255);
}

std::vector<Region> ControlsRegions() {
  std::vector<Region> regions{kSolidPatch};
  for (const FrameSet& set : kFrameSets)
    regions.insert(regions.end(), set.begin(), set.end());
  return regions;
}

TEST(ControlsAtlasTest, HoldsTheWhiteFramePiecesAndTheSolidPatch) {
  const Atlas atlas("controls");
  ASSERT_TRUE(atlas.decoded());
  EXPECT_EQ(atlas.width(), 512);
  EXPECT_EQ(atlas.height(), 512);
  EXPECT_EQ(atlas.count(kSolidPatch,
                        [](const Rgba& p) {
                          return p == Rgba{255, 255, 255, 255};
                        }),
            16);
  for (const Region& r : ControlsRegions()) {
    SCOPED_TRACE(::testing::Message()
                 << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}");
    EXPECT_GT(atlas.count(r, Drawn), 0);
    // White art, tinted by the painter.
    EXPECT_EQ(atlas.count(r, DrawnNotWhite), 0);
  }
  // Only the regions and the one-pixel repeat around each (which keeps filtering at a piece's
  // edge from reaching its neighbours) carry anything.
  EXPECT_EQ(atlas.strayPixel(ControlsRegions(), 1), std::make_pair(-1, -1));
}

// Stretched over a button, the nine pieces of a set make one frame: the edges and the centre are
// uniform along their stretch and continue the corners, and each piece is repeated one pixel
// around itself so that filtering at its edge sees its own pixels.
TEST(ControlsAtlasTest, PiecesOfASetContinueEachOther) {
  const Atlas atlas("controls");
  ASSERT_TRUE(atlas.decoded());
  for (size_t s = 0; s < std::size(kFrameSets); ++s) {
    const FrameSet& p = kFrameSets[s];
    SCOPED_TRACE(::testing::Message() << "frame set " << s);
    const int k = p[kTopLeft].w;
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Top and bottom strips repeat the corners' inner columns; left and right strips their
        // inner rows.
        EXPECT_EQ(atlas.at(p[kTop].x + j, p[kTop].y + i),
                  atlas.at(p[kTopLeft].x + k - 1, p[kTopLeft].y + i));
        EXPECT_EQ(atlas.at(p[kTop].x + j, p[kTop].y + i),
                  atlas.at(p[kTopRight].x, p[kTopRight].y + i));
        EXPECT_EQ(atlas.at(p[kBottom].x + j, p[kBottom].y + i),
                  atlas.at(p[kBottomLeft].x + k - 1, p[kBottomLeft].y + i));
        EXPECT_EQ(atlas.at(p[kBottom].x + j, p[kBottom].y + i),
                  atlas.at(p[kBottomRight].x, p[kBottomRight].y + i));
        EXPECT_EQ(atlas.at(p[kLeft].x + i, p[kLeft].y + j),
                  atlas.at(p[kTopLeft].x + i, p[kTopLeft].y + k - 1));
        EXPECT_EQ(atlas.at(p[kLeft].x + i, p[kLeft].y + j),
                  atlas.at(p[kBottomLeft].x + i, p[kBottomLeft].y));
        EXPECT_EQ(atlas.at(p[kRight].x + i, p[kRight].y + j),
                  atlas.at(p[kTopRight].x + i, p[kTopRight].y + k - 1));
        EXPECT_EQ(atlas.at(p[kRight].x + i, p[kRight].y + j),
                  atlas.at(p[kBottomRight].x + i, p[kBottomRight].y));
      }
    }
    const Rgba centre = atlas.at(p[kCentre].x, p[kCentre].y);
    EXPECT_EQ(atlas.count(p[kCentre], [&](const Rgba& c) { return c == centre; }), 16);
    EXPECT_EQ(centre, atlas.at(p[kTop].x, p[kTop].y + k - 1));
    EXPECT_EQ(centre, atlas.at(p[kLeft].x + k - 1, p[kLeft].y));
    for (const Region& r : p) {
      for (int x = r.x - 1; x <= r.x + r.w; ++x) {
        for (int y = r.y - 1; y <= r.y + r.h; ++y) {
          const int nx = std::clamp(x, r.x, r.x + r.w - 1);
          const int ny = std::clamp(y, r.y, r.y + r.h - 1);
          EXPECT_EQ(atlas.at(x, y), atlas.at(nx, ny)) << "around {" << r.x << ", " << r.y << "}";
        }
      }
    }
  }
}

// Hovered and pressed frames look different from the normal one, and from each other.
TEST(ControlsAtlasTest, StatesDiffer) {
  const Atlas atlas("controls");
  ASSERT_TRUE(atlas.decoded());
  for (int kind = 0; kind < 2; ++kind) {
    const FrameSet* states = &kFrameSets[kind * 3];
    auto cornerOf = [&](int state) {
      std::vector<int> alphas;
      const Region& r = states[state][kTopLeft];
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x)
          alphas.push_back(atlas.at(x, y).a);
      }
      return alphas;
    };
    EXPECT_NE(cornerOf(0), cornerOf(1)) << "kind " << kind;
    EXPECT_NE(cornerOf(0), cornerOf(2)) << "kind " << kind;
    EXPECT_NE(cornerOf(1), cornerOf(2)) << "kind " << kind;
  }
}

TEST(UpdaterAtlasTest, HoldsTheArtAtItsRegions) {
  const Atlas atlas("updater");
  ASSERT_TRUE(atlas.decoded());
  EXPECT_EQ(atlas.width(), 1024);
  EXPECT_EQ(atlas.height(), 1024);
  // The background is opaque, one pixel around it too (it is drawn scaled, and filtering at its
  // edge must not pull in transparency).
  const Region grown{kBackground.x - 1, kBackground.y - 1, kBackground.w + 2, kBackground.h + 2};
  EXPECT_EQ(atlas.count(grown, Opaque), grown.w * grown.h);
  // White art on transparency, with a clear pixel between it and the region's edge.
  for (const Region& r : {kWordmark, kRing, kRunIcon, kInstallIcon}) {
    SCOPED_TRACE(::testing::Message()
                 << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}");
    EXPECT_GT(atlas.count(r, Opaque), 0);
    EXPECT_EQ(atlas.count(r, DrawnNotWhite), 0);
    EXPECT_EQ(atlas.count({r.x, r.y, r.w, 1}, Drawn), 0);
    EXPECT_EQ(atlas.count({r.x, r.y + r.h - 1, r.w, 1}, Drawn), 0);
    EXPECT_EQ(atlas.count({r.x, r.y, 1, r.h}, Drawn), 0);
    EXPECT_EQ(atlas.count({r.x + r.w - 1, r.y, 1, r.h}, Drawn), 0);
  }
  EXPECT_EQ(atlas.strayPixel({grown, kWordmark, kRing, kRunIcon, kInstallIcon}, 0),
            std::make_pair(-1, -1));
}

// Dark grey with a violet band across the middle of the window (545 pixels of the 553 show).
TEST(UpdaterAtlasTest, BackgroundIsDarkGreyWithAVioletMiddle) {
  const Atlas atlas("updater");
  ASSERT_TRUE(atlas.decoded());
  const Rgba top = atlas.at(kBackground.x + 430, kBackground.y + 10);
  const Rgba middle = atlas.at(kBackground.x + 430, kBackground.y + 272);
  EXPECT_LT(std::max({top.r, top.g, top.b}), 48) << top;
  EXPECT_LT(std::max({top.r, top.g, top.b}) - std::min({top.r, top.g, top.b}), 12) << top;
  // Violet: blue and red well above green.
  EXPECT_GT(middle.b, middle.g + 30) << middle;
  EXPECT_GT(middle.r, middle.g + 10) << middle;
  EXPECT_LT(std::max({middle.r, middle.g, middle.b}), 160) << middle;
}

// Two arcs: going round the ring's circle meets two separate runs of ink, and its middle is clear.
TEST(UpdaterAtlasTest, ProgressRingIsTwoArcs) {
  const Atlas atlas("updater");
  ASSERT_TRUE(atlas.decoded());
  const double cx = kRing.x + kRing.w / 2.0;
  const double cy = kRing.y + kRing.h / 2.0;
  EXPECT_EQ(atlas.at(static_cast<int>(cx), static_cast<int>(cy)).a, 0);
  // The middle of the ring's stroke, found on its left.
  int inner = 0;
  int outer = 0;
  for (int r = 1; r < kRing.w / 2; ++r) {
    if (atlas.at(static_cast<int>(cx) - r, static_cast<int>(cy)).a == 255) {
      inner = inner ? inner : r;
      outer = r;
    }
  }
  const int radius = (inner + outer) / 2;
  ASSERT_GT(radius, kRing.w / 4);
  int runs = 0;
  bool inInk = false;
  const int steps = 720;
  bool firstInk = false;
  for (int i = 0; i < steps; ++i) {
    const double angle = 2.0 * 3.14159265358979 * i / steps;
    const int x = static_cast<int>(cx + radius * std::cos(angle));
    const int y = static_cast<int>(cy + radius * std::sin(angle));
    const bool ink = atlas.at(x, y).a > 127;
    if (i == 0)
      firstInk = ink;
    if (ink && !inInk)
      ++runs;
    inInk = ink;
  }
  // A run that wraps past angle 0 was counted twice.
  if (firstInk && inInk)
    --runs;
  EXPECT_EQ(runs, 2);
}

TEST(WindowIconTest, DecodesEverySizeAsRgba) {
  const std::vector<WindowIconImage> icons = loadWindowIcons();
  const std::vector<int> sizes{16, 32, 48, 64, 128, 256};
  ASSERT_EQ(icons.size(), sizes.size());
  for (size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(icons[i].width, sizes[i]);
    EXPECT_EQ(icons[i].height, sizes[i]);
    ASSERT_EQ(icons[i].pixels.size(), static_cast<size_t>(sizes[i] * sizes[i] * 4));
    // Opaque in the middle.
    const size_t middle = (static_cast<size_t>(sizes[i] / 2) * sizes[i] + sizes[i] / 2) * 4;
    EXPECT_EQ(icons[i].pixels[middle + 3], 255);
  }
}

}  // namespace
