#ifndef GRAPHICS_SURFACE_FORMAT_H_
#define GRAPHICS_SURFACE_FORMAT_H_

// Pixel layouts of a surface. YUV formats are drawn through a fragment program.
enum SurfaceFormat : int {
  kSurfaceInvalid = 0,
  kSurfaceAlpha = 1,             // one byte per pixel
  kSurfaceRGBA = 2,              // four bytes R, G, B, A
  kSurfaceBGRA = 3,              // four bytes B, G, R, A
  kSurfaceYUV420SemiPlanar = 4,  // Y plane, then one interleaved U, V plane at half size
  kSurfaceYUV420Planar = 5,      // Y, U and V planes; U and V at half size
  kSurfaceYUV422Packed = 6,      // bytes U, Y0, V, Y1 for each pair of pixels
};

// What CreateSurface makes: a format and a size in pixels.
struct SurfaceDescription {
  int format = kSurfaceInvalid;
  int width = 0;
  int height = 0;
};

#endif  // GRAPHICS_SURFACE_FORMAT_H_
