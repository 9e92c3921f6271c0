/*
 * Builds a checker texture, a colour-bar surface for each of three YUV formats and two fonts at
 * construction, then redraws the scene from them on each render call. update and the mouse
 * handlers only store the frame time and the pointer state; render reads these for the turning
 * quad and the pointer text. A null surface or font is skipped in render, so the rest of the scene
 * still appears without it.
 */
#include "tools/gfx-demo/demo_gui.h"

#include <thread>

#include "graphics/graphics_context_opengl_glfw.h"
#include "graphics/image_descriptor.h"
#include "graphics/surface_format.h"
#include "graphics/yuv_image.h"

namespace {

// Both sizes are even, so 4:2:0 chroma, with one sample for 2 x 2 pixels, divides the frame
// exactly.
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 96;

// Six vertical bars: white, yellow, cyan, green, magenta, red; a blue strip along the bottom.
Color ColourBar(int x, int y) {
  static const Color kBars[] = {MakeColor(235, 235, 235), MakeColor(235, 235, 16),
                                MakeColor(16, 235, 235),  MakeColor(16, 235, 16),
                                MakeColor(235, 16, 235),  MakeColor(235, 16, 16)};
  // 96 * 3 / 4 is 72, so rows 72 to 95 are the blue strip.
  if (y >= kFrameHeight * 3 / 4)
    return MakeColor(16, 16, 235);
  // Multiplying before dividing keeps the integer result spread over the bars: x = 26 gives 156 /
  // 160 = 0, x = 27 gives 162 / 160 = 1 and x = 159 gives 5. An x of kFrameWidth would index past
  // the table.
  return kBars[x * 6 / kFrameWidth];
}

// Each char becomes one code point, which holds for ASCII only; a UTF-8 sequence would turn into
// several wrong characters.
std::u32string Text(const std::string& ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}

}  // namespace

DemoGUI::DemoGUI(GraphicsContextOpenGLGLFW* graphics, const std::string& fontName) {
  checker_ = graphics->createSurface();
  if (checker_ && checker_->CreateSurface(SurfaceDescription{kSurfaceRGBA, 64, 64})) {
    ImageDescriptor image;
    FillImage(image, kSurfaceRGBA, 64, 64, [](int x, int y) {
      // The parity of the cell numbers picks the colour in squares of 8 pixels: (0, 0) gives 0 and
      // blue, (8, 0) gives 1 and near white, (8, 8) gives 2 and blue again.
      return ((x / 8 + y / 8) % 2) ? MakeColor(250, 250, 250) : MakeColor(40, 90, 200);
    });
    checker_->upload(image, 0, 0);
  }
  // render labels the surfaces by position, so this order must match kNames there.
  for (int format : {kSurfaceYUV420SemiPlanar, kSurfaceYUV420Planar, kSurfaceYUV422Packed}) {
    auto surface = graphics->createSurface();
    if (surface && surface->CreateSurface(SurfaceDescription{format, kFrameWidth, kFrameHeight})) {
      ImageDescriptor image;
      FillImage(image, format, kFrameWidth, kFrameHeight, ColourBar);
      surface->upload(image, 0, 0);
    }
    // Pushed even when null, so that the later formats keep their index and with it their label.
    frames_.push_back(std::move(surface));
  }
  AbstractTextService* text = graphics->textService();
  std::shared_ptr<AbstractTextServiceFont> body =
      text->createFont(fontName, 11, graphics->dpi(), 0);
  std::shared_ptr<AbstractTextServiceFont> bold =
      text->createFont(fontName, 16, graphics->dpi(), kFontBold);
  // A font that was not found leaves font_ or title_ null, and render then omits the text drawn
  // with it.
  if (body)
    font_ = std::make_unique<GraphicsFont>(body, graphics->scale());
  if (bold)
    title_ = std::make_unique<GraphicsFont>(bold, graphics->scale());
}

DemoGUI::~DemoGUI() = default;

bool DemoGUI::update(const GUIFrameInfo& frame) {
  // The time is replaced, not added up, so the turning quad follows the frame clock whatever the
  // frame rate.
  time_ = frame.time;
  return true;  // the quad keeps turning
}

bool DemoGUI::mouseMove(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  return true;
}

// One flag serves all buttons: the latest press or release of any of them decides it.
bool DemoGUI::mouseButton(int /*button*/, bool pressed) {
  pressed_ = pressed;
  return true;
}

void DemoGUI::render(AbstractGraphicsContext* g) {
  g->setDrawingThread(std::this_thread::get_id());
  const TextureRect whole{0.0f, 0.0f, 1.0f, 1.0f};

  // Untextured quads, one of them half transparent over the others.
  g->drawQuad(nullptr, 20, 60, 120, 80, whole, MakeColor(220, 60, 60));
  g->drawQuad(nullptr, 100, 100, 120, 80, whole, MakeColor(60, 200, 90));
  // Drawn after the red and green quads because it covers part of both: x 60 to 180 and y 130 to
  // 190 overlap the bottom of each.
  g->drawQuad(nullptr, 60, 130, 120, 60, whole, MakeColor(60, 90, 230, 140));

  // A textured quad, and the same texture turning about its centre.
  if (checker_) {
    g->setColor(0xffffffff);
    checker_->drawRegion(250, 60, 128, 128, 0, 0, 64, 64);
    checker_->drawRegion(420, 60, 128, 128, 0, 0, 64, 64, static_cast<float>(time_ * 0.8));
  }
  // A fixed quarter turn of a tall bar: it lies flat.
  g->drawQuad(nullptr, 640, 40, 30, 160, whole, MakeColor(240, 200, 40), 1.5707964f);

  // The colour-bar frame in each YUV format.
  static const char* const kNames[] = {"YUV 4:2:0 semi-planar", "YUV 4:2:0 planar",
                                       "YUV 4:2:2 packed"};
  for (size_t i = 0; i < frames_.size(); ++i) {
    // The columns start at 20, 300 and 580; each is 240 wide, which leaves gaps of 40.
    const int x = 20 + static_cast<int>(i) * 280;
    if (frames_[i])
      frames_[i]->drawRegion(x, 250, 240, 144, 0, 0, kFrameWidth, kFrameHeight);
    // The label does not depend on the surface, so a format that has no surface still shows its
    // name.
    if (font_) {
      g->setTextColor(MakeColor(200, 200, 200));
      g->drawText(Text(kNames[i]), 0, -1, font_.get(), x, 400, 240,
                  AbstractGraphicsContext::kTextCentered);
    }
  }

  if (title_) {
    g->setTextColor(MakeColor(255, 255, 255));
    g->drawText(Text("Corvanta graphics demo"), 0, -1, title_.get(), 20, 12, 820,
                AbstractGraphicsContext::kTextSingleLine);
  }
  if (font_) {
    const std::u32string paragraph = Text(
        "This paragraph is justified within its box: the words of every line but the last "
        "are spread so that the line fills the width, with glyphs from one atlas page.");
    g->setTextColor(MakeColor(255, 230, 150));
    g->drawText(paragraph, 0, -1, font_.get(), 20, 440, 500,
                AbstractGraphicsContext::kTextJustified);
    // The width passed in is the one the paragraph was drawn with, so the lines break alike and h
    // comes back as the height of the drawn text.
    int w = 500;
    int h = 0;
    g->measureText(paragraph, 0, -1, font_.get(), w, h, 1);
    // The box reaches 2 beyond the text on each side, hence 18, 438 and the added 4. It comes
    // after the text, so its faint white lies over the glyphs.
    g->drawQuad(nullptr, 18, 438, 504, h + 4, whole, MakeColor(255, 255, 255, 40));
    g->setTextColor(MakeColor(150, 220, 255));
    g->drawText(Text("Centred text"), 0, -1, font_.get(), 560, 440, 280,
                AbstractGraphicsContext::kTextCentered);
    // mouseX_ starts at -1, so the line is left out until the pointer has moved over the window.
    if (mouseX_ >= 0) {
      const std::string where = "pointer " + std::to_string(mouseX_) + ", " +
                                std::to_string(mouseY_) + (pressed_ ? " (pressed)" : "");
      g->drawText(Text(where), 0, -1, font_.get(), 560, 470, 280,
                  AbstractGraphicsContext::kTextCentered);
    }
  }
}
