/*
 * Draws a button from one of four images and places it inside the widget. The handlers of
 * ButtonCommon set pressed and hovered; from these and enabled, drawing picks an image with
 * fallbacks for absent ones, then a tint, then paints fill, image, focus mark and outline in that
 * order. The press offset moves fill and image, while focus mark and outline stay on the widget's
 * own rectangle.
 */
#include "gui/image_button.h"

#include <memory>

#include "graphics/abstract_graphics_context.h"
#include "gui/player_gui.h"
#include "gui/player_gui_task.h"

namespace {

constexpr Color kWhite = 0xffffffff;

// Start and extent of an image of `size` placed in [start, start + extent) by `align`.
void Place(int align, int size, int& start, int& extent) {
  // With start 100, extent 50 and size 20, centring gives start 115 and end alignment 130, both
  // with extent 20. kAlignStretch reaches the default and keeps the full extent. A centred image
  // larger than the extent hangs out on both sides.
  switch (align) {
    case ImageButton::kAlignStart:
      extent = size;
      break;
    case ImageButton::kAlignCentre:
      start += (extent - size) / 2;
      extent = size;
      break;
    case ImageButton::kAlignEnd:
      start += extent - size;
      extent = size;
      break;
    default:
      break;
  }
}

}  // namespace

ImageButton::ImageButton(WidgetParent parent,
                         int commandId,
                         AbstractSurface* surface,
                         AtlasRegion normal,
                         AtlasRegion hover,
                         AtlasRegion pressedImage,
                         AtlasRegion disabled)
    : ButtonCommon(parent) {
  images[kNormal] = Image{normal, surface};
  images[kHover] = Image{hover, surface};
  images[kPressed] = Image{pressedImage, surface};
  images[kDisabled] = Image{disabled, surface};
  width = normal.w;
  height = normal.h;
  focusable = commandId != 0;
  command = std::make_shared<GUICommandTask>(commandId);
}

// The normal image is the last resort and is returned even when it is not valid, so the caller has
// to check.
const ImageButton::Image& ImageButton::currentImage() const {
  if (!enabled)
    return images[kDisabled].valid() ? images[kDisabled] : images[kNormal];
  const Image* image = &images[kNormal];
  if (hovered && images[kHover].valid())
    image = &images[kHover];
  // A press without an image of its own shows the hover image even when the pointer is elsewhere,
  // as with a key press.
  if (pressed) {
    if (images[kPressed].valid())
      image = &images[kPressed];
    else if (images[kHover].valid())
      image = &images[kHover];
  }
  return *image;
}

void ImageButton::draw(AbstractGraphicsContext* graphics) {
  if (!gui)
    return;
  Painter& painter = gui->painter();
  const Image& image = currentImage();
  Rect area = rect();
  if (pressed && clickable) {
    ++area.x;
    ++area.y;
  }

  Color imageTint = kWhite;
  if (backgroundMode != kBackgroundNone) {
    // tintDisabled applies to kBackgroundTint alone; a disabled button with a fill keeps tint or
    // tintActive.
    imageTint = pressed || hovered ? tintActive : tint;
    if (!enabled && backgroundMode == kBackgroundTint)
      imageTint = tintDisabled;
  }
  if (backgroundMode == kBackgroundFill) {
    graphics->setColor(imageTint);
    painter.fillRect(graphics, area);
    // The colour has gone into the fill, so the image on top is drawn untinted.
    imageTint = kWhite;
  }

  if (image.valid()) {
    int dx = area.x;
    int dy = area.y;
    int dw = area.width;
    int dh = area.height;
    if (centreImage) {
      Place(kAlignCentre, image.region.w, dx, dw);
      Place(kAlignCentre, image.region.h, dy, dh);
    } else {
      Place(hAlign, image.region.w, dx, dw);
      Place(vAlign, image.region.h, dy, dh);
    }
    graphics->setColor(imageTint);
    image.surface->drawRegion(dx, dy, dw, dh, image.region.x, image.region.y, image.region.w,
                              image.region.h, rotation);
  }

  if (hasKeyboardFocus())
    painter.drawFocusMark(graphics, rect());
  if (borderWidth != 0) {
    // drawFocusMark leaves its own colour set, so the outline needs white set again.
    graphics->setColor(kWhite);
    painter.drawOutline(graphics, rect(), borderWidth, 0);
  }
}
