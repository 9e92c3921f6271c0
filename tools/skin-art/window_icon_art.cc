#include "tools/skin-art/window_icon_art.h"

#include <algorithm>

#include "tools/skin-art/emblem.h"
#include "tools/skin-art/shapes.h"

Canvas DrawWindowIcon(int size) {
  Canvas icon(size, size);
  const float s = static_cast<float>(size);
  const float half = s / 2.0f;
  // A pixel of margin at the small sizes, proportionally more at the large ones.
  const float margin = std::max(0.5f, s * 0.03f);
  const float radius = s * 0.22f;
  const Rgba violet{0.42f, 0.24f, 0.94f, 1};
  const Rgba cyan{0.09f, 0.70f, 0.83f, 1};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Violet at the top left to cyan at the bottom right.
      const float t = std::clamp((static_cast<float>(x + y) + 1.0f) / (2.0f * s), 0.0f, 1.0f);
      const Rgba color{violet.r + (cyan.r - violet.r) * t, violet.g + (cyan.g - violet.g) * t,
                       violet.b + (cyan.b - violet.b) * t, 1};
      icon.fill(
          x, y, 1, 1,
          [&](float px, float py) {
            return Inside(
                RoundedBoxDistance(px, py, half, half, half - margin, half - margin, radius));
          },
          color, 16);
    }
  }
  // At the small sizes the emblem fills more of the tile, and strokes no thinner than two pixels
  // stay readable at 16 x 16.
  const float emblemSize = s * (size <= 32 ? 0.72f : 0.64f);
  const float stroke = std::max(2.0f, emblemSize * 0.15f);
  icon.fill(
      0, 0, size, size,
      [&](float px, float py) {
        return Inside(EmblemDistance(px, py, half, half, emblemSize, stroke));
      },
      Rgba{1, 1, 1, 1}, 16);
  return icon;
}
