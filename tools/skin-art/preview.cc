/*
 * Paints the mock-ups in software: each atlas canvas becomes an 8-bit texture, and a screen object
 * maps logical rectangles to scaled pixels, samples the texture at each pixel centre and blends
 * the tinted result. Frames, fills and outlines all come down to that one region call, while
 * captions are rasterised with FreeType straight onto the same canvas. Everything is blended over
 * what is already there, so the order of calls is the stacking order: background first, captions
 * last. Centred text takes two calls, one to measure and one to draw.
 */
#include "tools/skin-art/preview.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/atlas_regions.h"

namespace {

// An atlas as the renderer holds it: straight 8-bit RGBA.
struct Texture {
  int width;
  int height;
  std::vector<unsigned char> rgba;

  explicit Texture(const Canvas& canvas)
      : width(canvas.width()), height(canvas.height()), rgba(canvas.toRgba8()) {}

  // GL_LINEAR with GL_CLAMP_TO_EDGE at texel coordinates (u, v); texel centres at i + 0.5.
  Rgba sample(float u, float v) const {
    // Texel centres sit at half coordinates: u = 10.5 gives x0 = 10 and fx = 0, texel 10 alone,
    // while u = 10 gives x0 = 9 and fx = 0.5, an even mix of texels 9 and 10.
    const int x0 = static_cast<int>(std::floor(u - 0.5f));
    const int y0 = static_cast<int>(std::floor(v - 0.5f));
    const float fx = u - 0.5f - static_cast<float>(x0);
    const float fy = v - 0.5f - static_cast<float>(y0);
    float c[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        // The clamp is to the whole texture, not to a region, so a sample at a region's edge can
        // read one texel outside it. The repeated border made by Canvas::extrude is what it finds
        // there.
        const int x = std::clamp(x0 + i, 0, width - 1);
        const int y = std::clamp(y0 + j, 0, height - 1);
        const float weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
        // Colour is averaged without regard to alpha, so the colour stored in transparent texels
        // counts too. White art keeps clean edges because toRgba8 stores those texels as white.
        for (int k = 0; k < 4; ++k)
          c[k] += weight * rgba[(static_cast<size_t>(y) * width + x) * 4 + k] / 255.0f;
      }
    }
    return Rgba{c[0], c[1], c[2], c[3]};
  }
};

// Red is in the lowest byte and alpha in the highest: 0xff3e78fb is opaque with red 0xfb, green
// 0x78 and blue 0x3e.
Rgba FromColor(uint32_t abgr) {
  return Rgba{(abgr & 0xff) / 255.0f, (abgr >> 8 & 0xff) / 255.0f, (abgr >> 16 & 0xff) / 255.0f,
              (abgr >> 24 & 0xff) / 255.0f};
}

// A window's back buffer: logical coordinates times the scale, quads blended with
// GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA.
class Screen {
 public:
  // Sizes are cut to whole pixels: a height of 545 at scale 1.5 is 817.5, so 817 rows. The canvas
  // starts as opaque black, and blending over it keeps it opaque.
  Screen(int width, int height, float scale, const std::string& fontDir)
      : canvas_(static_cast<int>(width * scale), static_cast<int>(height * scale)),
        scale_(scale),
        fontDir_(fontDir) {
    for (int y = 0; y < canvas_.height(); ++y) {
      for (int x = 0; x < canvas_.width(); ++x)
        canvas_.set(x, y, Rgba{0, 0, 0, 1});
    }
  }

  // The reference lives only as long as the Screen. The previews return it by value, which copies
  // the image out.
  Canvas& canvas() { return canvas_; }

  void drawRegion(const Texture& texture,
                  int x,
                  int y,
                  int w,
                  int h,
                  const AtlasRegion& region,
                  const Rgba& tint) {
    const float x0 = x * scale_;
    const float y0 = y * scale_;
    const float x1 = (x + w) * scale_;
    const float y1 = (y + h) * scale_;
    // The loops visit every pixel the rectangle touches, and the centre test then picks the ones
    // to draw. As it includes the low edge and excludes the high one, rectangles sharing an edge
    // neither overlap nor leave a gap. At scale 1.5 a one-pixel line covers one pixel at x = 0 but
    // two at x = 1.
    for (int py = static_cast<int>(std::floor(y0)); py < static_cast<int>(std::ceil(y1)); ++py) {
      for (int px = static_cast<int>(std::floor(x0)); px < static_cast<int>(std::ceil(x1)); ++px) {
        const float cx = static_cast<float>(px) + 0.5f;
        const float cy = static_cast<float>(py) + 0.5f;
        if (cx < x0 || cx >= x1 || cy < y0 || cy >= y1)
          continue;
        // Maps the pixel centre linearly into the region. An empty or negative w or h lets no
        // pixel past the test above, so the division never meets a zero size.
        const float u = region.x + (cx - x0) / (x1 - x0) * region.w;
        const float v = region.y + (cy - y0) / (y1 - y0) * region.h;
        const Rgba texel = texture.sample(u, v);
        canvas_.blend(px, py, Rgba{texel.r * tint.r, texel.g * tint.g, texel.b * tint.b, 1.0f},
                      texel.a * tint.a);
      }
    }
  }

  void fillRect(const Texture& controls, int x, int y, int w, int h, const Rgba& tint) {
    drawRegion(controls, x, y, w, h, kSolidPatch, tint);
  }

  // The painter's frame: nine pieces with corner k, drawn 5 pixels outside the rectangle.
  void drawFrame(const Texture& controls,
                 int x,
                 int y,
                 int w,
                 int h,
                 const FramePieces& p,
                 int k,
                 const Rgba& tint) {
    // Columns run a, e, g, c and rows b, f, hh, d; corners keep k logical pixels and the rest
    // stretches. With x = 30, w = 140 and a k of 12, the columns are 25, 37, 163 and 175. The
    // corners stay apart only if w and h are at least 2k - 10. The 5 must equal kOutset in
    // controls_atlas.cc, or the rim would miss the rectangle's edge.
    const int o = 5;
    const int a = x - o, e = a + k, g = x + w + o - k, c = x + w + o;
    const int b = y - o, f = b + k, hh = y + h + o - k, d = y + h + o;
    drawRegion(controls, a, b, e - a, f - b, p.topLeft, tint);
    drawRegion(controls, e, b, g - e, f - b, p.top, tint);
    drawRegion(controls, g, b, c - g, f - b, p.topRight, tint);
    drawRegion(controls, a, f, e - a, hh - f, p.left, tint);
    drawRegion(controls, e, f, g - e, hh - f, p.centre, tint);
    drawRegion(controls, g, f, c - g, hh - f, p.right, tint);
    drawRegion(controls, a, hh, e - a, d - hh, p.bottomLeft, tint);
    drawRegion(controls, e, hh, g - e, d - hh, p.bottom, tint);
    drawRegion(controls, g, hh, c - g, d - hh, p.bottomRight, tint);
  }

  // The right and bottom lines lie just past w and h, so the outline spans w + 1 by h + 1 pixels.
  // The right line is one longer to fill the bottom-right corner.
  void drawOutline(const Texture& controls, int x, int y, int w, int h, const Rgba& tint) {
    fillRect(controls, x, y, w, 1, tint);
    fillRect(controls, x, y + h, w, 1, tint);
    fillRect(controls, x, y, 1, h, tint);
    fillRect(controls, x + w, y, 1, h + 1, tint);
  }

  // Text in points at 96 dpi times the scale, like the text service; (x, y) is the top of the
  // line in logical pixels. Returns the width in logical pixels.
  int text(const std::string& s,
           bool bold,
           int points,
           int x,
           int y,
           const Rgba& color,
           bool measureOnly = false) {
    FT_Library library;
    FT_Face face;
    const std::string path = fontDir_ + (bold ? "/Inter-Bold.otf" : "/Inter-Regular.otf");
    // If the font cannot be opened the caption is left out and its width is 0; the rest of the
    // preview is still drawn.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &face)) {
      std::fprintf(stderr, "%s: cannot open\n", path.c_str());
      return 0;
    }
    // FreeType takes sizes in 64ths of a point. Scaling the dpi scales the glyphs: 12 points is 16
    // pixels high at scale 1 and 24 at 1.5.
    FT_Set_Char_Size(face, 0, points * 64, static_cast<FT_UInt>(96 * scale_),
                     static_cast<FT_UInt>(96 * scale_));
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    int penX = static_cast<int>(x * scale_);
    const int baseline = static_cast<int>(y * scale_) + ascender;
    // Each byte is taken as a character code, so text must be ASCII; a multi-byte UTF-8 character
    // would become several wrong glyphs. A glyph that fails to load takes no width.
    for (unsigned char ch : s) {
      if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT))
        continue;
      const FT_GlyphSlot g = face->glyph;
      if (!measureOnly) {
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
          for (unsigned col = 0; col < g->bitmap.width; ++col)
            canvas_.blend(penX + g->bitmap_left + static_cast<int>(col),
                          baseline - g->bitmap_top + static_cast<int>(row), color,
                          g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
        }
      }
      // Measuring advances the pen exactly as drawing does, so a width measured first fits the
      // text drawn later.
      penX += static_cast<int>(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return static_cast<int>((penX - x * scale_) / scale_);
  }

  // An estimate from the point size alone, not from the font or scale: 13 points gives 20 and 12
  // gives 19.
  int textHeight(int points) const { return static_cast<int>(points * 96 / 72.0f * 1.2f); }

 private:
  Canvas canvas_;
  float scale_;
  std::string fontDir_;
};

const Rgba kWhite{1, 1, 1, 1};

}  // namespace

Canvas DrawScreenPreview(const Canvas& controls,
                         const Canvas& updater,
                         const std::string& fontDir,
                         float scale) {
  const Texture controlsTexture(controls);
  const Texture updaterTexture(updater);
  const int width = 860;
  const int height = 545;
  Screen screen(width, height, scale, fontDir);
  screen.drawRegion(updaterTexture, 0, 0, 860, 553, kUpdaterBackground, kWhite);
  // Centred across the window and on a line a third of the way down: x = 175, y = 156.
  screen.drawRegion(updaterTexture, (width - 510) / 2, height / 3 - 25, 510, 50, kUpdaterWordmark,
                    kWhite);
  const std::string message = "Would you like to install Corvanta?";
  const int messageWidth = screen.text(message, false, 12, 0, 0, kWhite, true);
  screen.text(message, false, 12, (width - messageWidth) / 2, height / 2, kWhite);

  const char* labels[2] = {"Install", "Run Only"};
  const AtlasRegion icons[2] = {kUpdaterInstallIcon, kUpdaterRunIcon};
  const int gaps[2] = {18, 18};
  for (int i = 0; i < 2; ++i) {
    const int x = 200 + i * 240;
    const int y = 362;
    if (i == 1)
      screen.fillRect(controlsTexture, x, y, 220, 55, FromColor(0xff3e78fb));
    screen.drawOutline(controlsTexture, x, y, 220, 55, kWhite);
    // Both the icon and the label are centred on the button's middle row: the icon starts at y =
    // 382, the 20-high label at 379. The label's 66 is the icon's offset plus its width.
    screen.drawRegion(updaterTexture, x + 50, y + 55 / 2 - 8 + 1, 16, 16, icons[i], kWhite);
    const int th = screen.textHeight(13);
    screen.text(labels[i], true, 13, x + 66 + gaps[i], y + 55 / 2 - th / 2, kWhite);
  }
  // The update screen's ring, drawn here beside the buttons to see both at once.
  screen.drawRegion(updaterTexture, 720, 440, 98, 98, kUpdaterProgressRing, kWhite);
  const int percentWidth = screen.text("42%", true, 13, 0, 0, kWhite, true);
  // (769, 489) is the centre of the 98-pixel ring placed at (720, 440).
  screen.text("42%", true, 13, 769 - percentWidth / 2, 489 - screen.textHeight(13) / 2, kWhite);
  return screen.canvas();
}

Canvas DrawControlsPreview(const Canvas& controls,
                           const Canvas& updater,
                           const std::string& fontDir,
                           float scale) {
  const Texture controlsTexture(controls);
  const Texture updaterTexture(updater);
  Screen screen(560, 330, scale, fontDir);
  // The source is as large as the screen, so the backdrop is not stretched at scale 1.
  screen.drawRegion(updaterTexture, 0, 0, 560, 330, AtlasRegion{150, 120, 560, 330}, kWhite);
  const Rgba buttonColor = FromColor(0xffd4b916);
  const char* states[3] = {"Normal", "Hovered", "Pressed"};
  for (int state = 0; state < 3; ++state) {
    const int x = 30 + state * 175;
    screen.drawFrame(controlsTexture, x, 30, 140, 34, kFramePieces[state], kFrameCorner,
                     buttonColor);
    const int tw = screen.text(states[state], false, 12, 0, 0, kWhite, true);
    // Pressed captions and flat fills move one pixel right and down.
    const int shift = state == 2 ? 1 : 0;
    screen.text(states[state], false, 12, x + (140 - tw) / 2 + shift,
                30 + 17 - screen.textHeight(12) / 2 + shift, kWhite);
    // The small default size of a frame and a taller one.
    screen.drawFrame(controlsTexture, x, 100, 14, 14, kFramePieces[state], kFrameCorner,
                     buttonColor);
    screen.drawFrame(controlsTexture, x + 40, 100, 100, 60, kFramePieces[state], kFrameCorner,
                     FromColor(0xff3e78fb));
    // Flat button with a border frame: the fill, then the frame grown by one in the border colour.
    screen.fillRect(controlsTexture, x + shift, 200 + shift, 140, 34, FromColor(0xb24f4737));
    // The frame does not move with the pressed fill, which then spans x + 1 to x + 141 and still
    // lies within the frame's x - 1 to x + 141.
    screen.drawFrame(controlsTexture, x - 1, 199, 142, 36, kBorderFramePieces[state],
                     kBorderFrameCorner, kWhite);
    screen.text(states[state], false, 12, x + (140 - tw) / 2 + shift,
                200 + 17 - screen.textHeight(12) / 2 + shift, kWhite);
    screen.drawFrame(controlsTexture, x, 270, 140, 34, kBorderFramePieces[state],
                     kBorderFrameCorner, FromColor(0xffd4b916));
  }
  return screen.canvas();
}
