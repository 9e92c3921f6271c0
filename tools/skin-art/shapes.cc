/*
 * Computes distances to simple shapes with plain geometry, the polygon building on the segment.
 * Subtracting a constant from a result grows the shape by that much with round corners, which is
 * how callers turn lines into strokes.
 */
#include "tools/skin-art/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

float RoundedBoxDistance(float x, float y, float cx, float cy, float hx, float hy, float radius) {
  // Measures to the box shrunk by the radius, then takes the radius off. With hx = hy = 10 and
  // radius 4, a point 10 right of the centre has qx = 4 and qy = -6, giving 4 + 0 - 4 = 0, on the
  // edge. The radius must not exceed either half size.
  const float qx = std::fabs(x - cx) - (hx - radius);
  const float qy = std::fabs(y - cy) - (hy - radius);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  const float inside = std::min(std::max(qx, qy), 0.0f);
  return outside + inside - radius;
}

float SegmentDistance(Point p, Point a, Point b) {
  const float abx = b.x - a.x;
  const float aby = b.y - a.y;
  const float length2 = abx * abx + aby * aby;
  float t = 0.0f;
  // When a and b coincide, t stays 0 and the result is the distance to that point.
  if (length2 > 0.0f)
    t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / length2, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * abx), p.y - (a.y + t * aby));
}

float ConvexPolygonDistance(Point p, const std::vector<Point>& corners) {
  // The sign of the polygon's area says which way its corners turn; a point inside is on the
  // same side of every edge.
  float area = 0.0f;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point a = corners[i];
    const Point b = corners[(i + 1) % corners.size()];
    area += a.x * b.y - b.x * a.y;
  }
  const float turn = area >= 0.0f ? 1.0f : -1.0f;
  float nearest = INFINITY;
  bool inside = true;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point a = corners[i];
    const Point b = corners[(i + 1) % corners.size()];
    nearest = std::min(nearest, SegmentDistance(p, a, b));
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross * turn < 0.0f)
      inside = false;
  }
  return inside ? -nearest : nearest;
}

float ArcDistance(Point p, Point centre, float radius, float from, float to) {
  const float dx = p.x - centre.x;
  const float dy = p.y - centre.y;
  const float twoPi = 2.0f * std::numbers::pi_v<float>;
  float angle = std::atan2(dy, dx);
  // Brings the angle into the turn starting at from, as atan2 stops at pi: for an arc from 0.3 pi
  // to 1.7 pi, -0.5 pi becomes 1.5 pi and counts as on it.
  while (angle < from)
    angle += twoPi;
  while (angle > from + twoPi)
    angle -= twoPi;
  if (angle <= to)
    return std::fabs(std::hypot(dx, dy) - radius);
  // Beside the gap the nearest point is an end of the arc, which gives strokes their round ends.
  const Point start{centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)};
  const Point end{centre.x + radius * std::cos(to), centre.y + radius * std::sin(to)};
  return std::min(std::hypot(p.x - start.x, p.y - start.y), std::hypot(p.x - end.x, p.y - end.y));
}

// The edges must differ, since their difference is the divisor.
float SmoothStep(float edge0, float edge1, float value) {
  const float t = std::clamp((value - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
