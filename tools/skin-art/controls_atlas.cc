#include "tools/skin-art/controls_atlas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gui/atlas_regions.h"
#include "tools/skin-art/shapes.h"

namespace {

constexpr int kAtlasSize = 512;
// The painter draws a frame this far outside the widget's rectangle: room for the glow.
constexpr float kOutset = 5.0f;
// Width of the cell that an edge or centre piece fills (4 pixels, stretched by the painter).
constexpr int kStretchCell = 4;

// How one state of a frame looks, as alphas of white (the painter tints it).
struct FrameLook {
  float radius;     // corner radius of the frame's rectangle
  float rimWidth;   // the rim runs this far inside the rectangle's edge
  float rim;        // alpha of the rim
  float fill;       // alpha inside the rim, to the centre
  float glow;       // alpha of the halo just outside the edge, fading out over the outset
  float innerGlow;  // extra alpha just inside the rim, fading out over innerGlowWidth
  float innerGlowWidth;
};

// Button frames: a filled rounded rectangle with a brighter rim. Hover lights it up with a halo;
// pressed sinks it (darker fill, no halo).
constexpr FrameLook kButtonLooks[3] = {
    {4.0f, 1.25f, 1.0f, 0.84f, 0.10f, 0.0f, 1.0f},
    {4.0f, 1.25f, 1.0f, 0.97f, 0.30f, 0.0f, 1.0f},
    {4.0f, 1.25f, 0.92f, 0.70f, 0.0f, 0.0f, 1.0f},
};

// Border frames outline a rectangle that is already filled: a rim with a soft light inside it and
// only a faint wash over the middle.
constexpr FrameLook kBorderLooks[3] = {
    {3.0f, 1.5f, 0.90f, 0.04f, 0.12f, 0.14f, 9.0f},
    {3.0f, 1.5f, 1.0f, 0.06f, 0.30f, 0.22f, 9.0f},
    {3.0f, 1.5f, 1.0f, 0.08f, 0.0f, 0.30f, 9.0f},
};

// Alpha of the frame at signed distance d from its rectangle's rounded edge.
float FrameAlpha(const FrameLook& look, float d) {
  if (d >= 0.0f)
    return look.glow * (1.0f - SmoothStep(0.0f, kOutset - 0.5f, d));
  if (d >= -look.rimWidth)
    return look.rim;
  const float depth = -look.rimWidth - d;
  return look.fill + look.innerGlow * (1.0f - SmoothStep(0.0f, look.innerGlowWidth, depth));
}

// Draws one whole frame of `corner` + 4 + `corner` pixels square into `frame` at (0, 0); its
// rectangle lies kOutset inside. The corner pieces are its corners, the edge pieces the 4-pixel
// strips between them and the centre piece its middle, so the pieces continue each other.
Canvas DrawWholeFrame(int corner, const FrameLook& look) {
  const int size = 2 * corner + kStretchCell;
  // The rounding must end inside the corner piece, or the edge pieces would not be straight.
  if (kOutset + look.radius > static_cast<float>(corner - 1)) {
    std::fprintf(stderr, "frame radius %g does not fit a corner of %d\n", look.radius, corner);
    std::exit(1);
  }
  Canvas frame(size, size);
  const float half = static_cast<float>(size) / 2.0f;
  const float inner = half - kOutset;
  frame.fill(
      0, 0, size, size,
      [&](float x, float y) {
        return FrameAlpha(look, RoundedBoxDistance(x, y, half, half, inner, inner, look.radius));
      },
      Rgba{1, 1, 1, 1}, 16);
  return frame;
}

void CopyPiece(const Canvas& frame, int fromX, int fromY, Canvas& atlas, const AtlasRegion& to) {
  for (int y = 0; y < to.h; ++y) {
    for (int x = 0; x < to.w; ++x)
      atlas.set(to.x + x, to.y + y, frame.get(fromX + x, fromY + y));
  }
  atlas.extrude(to.x, to.y, to.w, to.h);
}

void PlacePieces(const Canvas& frame, int corner, const FramePieces& pieces, Canvas& atlas) {
  const int far = corner + kStretchCell;
  CopyPiece(frame, 0, 0, atlas, pieces.topLeft);
  CopyPiece(frame, corner, 0, atlas, pieces.top);
  CopyPiece(frame, far, 0, atlas, pieces.topRight);
  CopyPiece(frame, 0, corner, atlas, pieces.left);
  CopyPiece(frame, corner, corner, atlas, pieces.centre);
  CopyPiece(frame, far, corner, atlas, pieces.right);
  CopyPiece(frame, 0, far, atlas, pieces.bottomLeft);
  CopyPiece(frame, corner, far, atlas, pieces.bottom);
  CopyPiece(frame, far, far, atlas, pieces.bottomRight);
}

// Every region with its one-pixel repeat must stay clear of every other region and its repeat,
// or a piece would be painted over by its neighbour's.
void CheckSpacing(const std::vector<AtlasRegion>& regions) {
  for (size_t i = 0; i < regions.size(); ++i) {
    for (size_t j = i + 1; j < regions.size(); ++j) {
      const AtlasRegion& a = regions[i];
      const AtlasRegion& b = regions[j];
      const bool apart = a.x + a.w + 1 <= b.x - 1 || b.x + b.w + 1 <= a.x - 1 ||
                         a.y + a.h + 1 <= b.y - 1 || b.y + b.h + 1 <= a.y - 1;
      if (!apart || a.x < 1 || a.y < 1 || a.x + a.w + 1 > kAtlasSize ||
          a.y + a.h + 1 > kAtlasSize) {
        std::fprintf(stderr, "regions {%d, %d, %d, %d} and {%d, %d, %d, %d} are too close\n", a.x,
                     a.y, a.w, a.h, b.x, b.y, b.w, b.h);
        std::exit(1);
      }
    }
  }
}

void AddRegions(const FramePieces& p, std::vector<AtlasRegion>& regions) {
  regions.insert(regions.end(), {p.topLeft, p.top, p.topRight, p.left, p.centre, p.right,
                                 p.bottomLeft, p.bottom, p.bottomRight});
}

}  // namespace

Canvas DrawControlsAtlas() {
  std::vector<AtlasRegion> regions{kSolidPatch};
  for (int state = 0; state < 3; ++state) {
    AddRegions(kFramePieces[state], regions);
    AddRegions(kBorderFramePieces[state], regions);
  }
  CheckSpacing(regions);

  Canvas atlas(kAtlasSize, kAtlasSize);
  for (int state = 0; state < 3; ++state) {
    PlacePieces(DrawWholeFrame(kFrameCorner, kButtonLooks[state]), kFrameCorner,
                kFramePieces[state], atlas);
    PlacePieces(DrawWholeFrame(kBorderFrameCorner, kBorderLooks[state]), kBorderFrameCorner,
                kBorderFramePieces[state], atlas);
  }
  for (int y = 0; y < kSolidPatch.h; ++y) {
    for (int x = 0; x < kSolidPatch.w; ++x)
      atlas.set(kSolidPatch.x + x, kSolidPatch.y + y, Rgba{1, 1, 1, 1});
  }
  atlas.extrude(kSolidPatch.x, kSolidPatch.y, kSolidPatch.w, kSolidPatch.h);
  return atlas;
}
