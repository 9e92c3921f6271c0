#ifndef GUI_IMAGE_BUTTON_H_
#define GUI_IMAGE_BUTTON_H_

#include "graphics/color.h"
#include "gui/button_common.h"
#include "gui/player_gui_constants.h"

class AbstractSurface;

// A button drawn as an image from an atlas: one image each for normal, hover, pressed and
// disabled, aligned or stretched in the widget and optionally rotated, tinted or backed by a
// tinted fill. The size starts as the normal image's; it takes keyboard focus only when its
// command id is not 0. Threads: as Widget.
class ImageButton : public ButtonCommon {
 public:
  enum ImageState : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
  enum Align : int { kAlignStart = 0, kAlignCentre = 1, kAlignEnd = 2, kAlignStretch = 3 };
  enum BackgroundMode : int { kBackgroundNone = 0, kBackgroundFill = 1, kBackgroundTint = 2 };

  struct Image {
    AtlasRegion region;
    AbstractSurface* surface = nullptr;
    // A surface and a region of non-negative size.
    bool valid() const { return surface && region.w >= 0 && region.h >= 0; }
  };

  ImageButton(WidgetParent parent,
              int commandId,
              AbstractSurface* surface,
              AtlasRegion normal,
              AtlasRegion hover,
              AtlasRegion pressedImage,
              AtlasRegion disabled);

  void draw(AbstractGraphicsContext* graphics) override;

  int borderWidth = 0;
  bool centreImage = false;
  float rotation = 0.0f;
  Image images[4];
  Color tint = 0xffffffff;
  Color tintActive = 0xffffffff;
  Color tintDisabled = 0xffffffff;
  int backgroundMode = kBackgroundNone;
  int hAlign = kAlignStretch;
  int vAlign = kAlignStretch;

 private:
  const Image& currentImage() const;
};

#endif  // GUI_IMAGE_BUTTON_H_
