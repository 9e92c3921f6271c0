/*
 * Joins a stroked arc and a rounded triangle, both sized from half the emblem's width, into one
 * signed distance by taking the smaller of the two.
 */
#include "tools/skin-art/emblem.h"

#include <algorithm>
#include <numbers>

#include "tools/skin-art/shapes.h"

float EmblemDistance(float x, float y, float cx, float cy, float size, float stroke) {
  const float pi = std::numbers::pi_v<float>;
  const float unit = size / 2.0f;
  const float ringRadius = unit - stroke / 2.0f;
  // The gap is centred on the right, where the triangle points.
  const float gap = 0.30f * pi;
  const float ring =
      ArcDistance(Point{x, y}, Point{cx, cy}, ringRadius, gap, 2.0f * pi - gap) - stroke / 2.0f;
  // Subtracting this grows the triangle on all sides and rounds its corners, so its tip reaches
  // 0.48 of unit.
  const float corner = 0.06f * unit;
  const float triangle =
      ConvexPolygonDistance(
          Point{x, y}, {Point{cx - 0.30f * unit, cy - 0.40f * unit}, Point{cx + 0.42f * unit, cy},
                        Point{cx - 0.30f * unit, cy + 0.40f * unit}}) -
      corner;
  return std::min(ring, triangle);
}
