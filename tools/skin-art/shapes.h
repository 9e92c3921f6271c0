#ifndef TOOLS_SKIN_ART_SHAPES_H_
#define TOOLS_SKIN_ART_SHAPES_H_

#include <vector>

// Signed distances in pixels: negative inside a shape, positive outside.

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

// A rectangle centred at (cx, cy) with half sizes (hx, hy) and corners rounded by `radius`.
float RoundedBoxDistance(float x, float y, float cx, float cy, float hx, float hy, float radius);

// The segment from a to b (a line of zero width; subtract half a stroke for a round-capped line).
float SegmentDistance(Point p, Point a, Point b);

// A convex polygon given clockwise or anticlockwise.
float ConvexPolygonDistance(Point p, const std::vector<Point>& corners);

// The circular arc of `radius` about `centre` from angle `from` through to angle `to` (radians,
// measured from +x towards +y, to > from). Zero width, like SegmentDistance.
float ArcDistance(Point p, Point centre, float radius, float from, float to);

// Coverage of the inside of a distance: 1 inside, 0 outside (supersampled by Canvas::fill).
inline float Inside(float distance) {
  return distance < 0.0f ? 1.0f : 0.0f;
}

// 0 below edge0, 1 above edge1, a smooth S between.
float SmoothStep(float edge0, float edge1, float value);

#endif  // TOOLS_SKIN_ART_SHAPES_H_
