#include "tools/skin-art/updater_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "gui/atlas_regions.h"
#include "tools/skin-art/shapes.h"
#include "tools/skin-art/wordmark.h"

namespace {

constexpr int kAtlasSize = 1024;
const Rgba kWhite{1, 1, 1, 1};

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

// A repeatable noise in [-0.5, 0.5) per pixel, to dither the gradients (8 bits band otherwise).
float Noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffff) / 65536.0f - 0.5f;
}

// Dark grey, a little lighter at the top, with a soft violet band across the middle that is
// strongest in the centre and leans from blue-violet on the left to plum on the right.
void DrawBackground(Canvas& atlas, const AtlasRegion& r) {
  const Rgba top{0.102f, 0.106f, 0.125f, 1};
  const Rgba bottom{0.067f, 0.071f, 0.086f, 1};
  const Rgba violetLeft{0.235f, 0.180f, 0.510f, 1};
  const Rgba violetRight{0.365f, 0.165f, 0.490f, 1};
  // The band's middle is the middle of the window (545 pixels of the 553 show).
  const float bandY = 272.0f;
  const float bandHalfHeight = 118.0f;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(r.w);
      const float py = static_cast<float>(y) + 0.5f;
      Rgba color = Mix(top, bottom, py / static_cast<float>(r.h));
      const float dy = (py - bandY) / bandHalfHeight;
      const float dx = (u - 0.5f) / 0.42f;
      const float band = std::exp(-dy * dy * 1.6f) * (0.45f + 0.55f * std::exp(-dx * dx));
      color = Mix(color, Mix(violetLeft, violetRight, u), 0.62f * band);
      // A faint vignette keeps the eye in the middle.
      const float vx = u - 0.5f;
      const float vy = py / static_cast<float>(r.h) - 0.5f;
      const float vignette = 1.0f - 0.22f * std::min(1.0f, (vx * vx + vy * vy) * 2.2f);
      const float dither = Noise(x, y) / 255.0f;
      atlas.set(r.x + x, r.y + y,
                Rgba{color.r * vignette + dither, color.g * vignette + dither,
                     color.b * vignette + dither, 1.0f});
    }
  }
  atlas.extrude(r.x, r.y, r.w, r.h);
}

// Two white arcs with round ends, each a little under half the circle.
void DrawProgressRing(Canvas& atlas, const AtlasRegion& r) {
  const float pi = std::numbers::pi_v<float>;
  const Point centre{static_cast<float>(r.x) + r.w / 2.0f, static_cast<float>(r.y) + r.h / 2.0f};
  const float stroke = 6.0f;
  const float radius = r.w / 2.0f - 4.0f - stroke / 2.0f;
  const float gap = 0.20f * pi;
  atlas.fill(
      r.x, r.y, r.w, r.h,
      [&](float x, float y) {
        const Point p{x, y};
        const float first = ArcDistance(p, centre, radius, -pi / 2 + gap / 2, pi / 2 - gap / 2);
        const float second = ArcDistance(p, centre, radius, pi / 2 + gap / 2, 3 * pi / 2 - gap / 2);
        return Inside(std::min(first, second) - stroke / 2.0f);
      },
      kWhite, 16);
}

// A right-pointing triangle with softened corners, balanced on its centre of mass.
void DrawRunIcon(Canvas& atlas, const AtlasRegion& r) {
  const float ox = static_cast<float>(r.x);
  const float oy = static_cast<float>(r.y);
  const float corner = 2.0f;
  const std::vector<Point> corners{
      {ox + 11.0f, oy + 8.0f}, {ox + 24.0f, oy + 16.0f}, {ox + 11.0f, oy + 24.0f}};
  atlas.fill(
      r.x, r.y, r.w, r.h,
      [&](float x, float y) {
        return Inside(ConvexPolygonDistance(Point{x, y}, corners) - corner);
      },
      kWhite, 16);
}

// A downward arrow into a tray, drawn with round-ended strokes.
void DrawInstallIcon(Canvas& atlas, const AtlasRegion& r) {
  const float ox = static_cast<float>(r.x);
  const float oy = static_cast<float>(r.y);
  const float half = 2.25f;  // half the stroke: over two pixels wide when drawn at half size
  const Point shaftTop{ox + 16.0f, oy + 4.5f};
  const Point tip{ox + 16.0f, oy + 20.0f};
  const Point headLeft{ox + 9.0f, oy + 13.0f};
  const Point headRight{ox + 23.0f, oy + 13.0f};
  const Point trayLeftTop{ox + 5.0f, oy + 21.0f};
  const Point trayLeft{ox + 5.0f, oy + 27.0f};
  const Point trayRight{ox + 27.0f, oy + 27.0f};
  const Point trayRightTop{ox + 27.0f, oy + 21.0f};
  atlas.fill(
      r.x, r.y, r.w, r.h,
      [&](float x, float y) {
        const Point p{x, y};
        float d = SegmentDistance(p, shaftTop, tip);
        d = std::min(d, SegmentDistance(p, headLeft, tip));
        d = std::min(d, SegmentDistance(p, headRight, tip));
        d = std::min(d, SegmentDistance(p, trayLeftTop, trayLeft));
        d = std::min(d, SegmentDistance(p, trayLeft, trayRight));
        d = std::min(d, SegmentDistance(p, trayRight, trayRightTop));
        return Inside(d - half);
      },
      kWhite, 16);
}

}  // namespace

bool DrawUpdaterAtlas(const std::string& boldFontPath, Canvas& atlas) {
  atlas = Canvas(kAtlasSize, kAtlasSize);
  DrawBackground(atlas, kUpdaterBackground);
  const AtlasRegion& mark = kUpdaterWordmark;
  if (!DrawWordmark(atlas, mark.x, mark.y, mark.w, mark.h, "CORVANTA", boldFontPath))
    return false;
  DrawProgressRing(atlas, kUpdaterProgressRing);
  DrawRunIcon(atlas, kUpdaterRunIcon);
  DrawInstallIcon(atlas, kUpdaterInstallIcon);
  return true;
}
