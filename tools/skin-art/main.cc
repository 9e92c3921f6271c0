// corvanta-skin-art: draws the built-in art of gui/assets/ (the "controls" and "updater" atlases
// and the window icon in several sizes) from code, with the bold font of the same folder for the
// wordmark. The PNGs it writes are committed; run it again after changing the art:
//
//   corvanta-skin-art --assets gui/assets [--preview DIR]
//
// --preview also writes mock-ups of the art in use (the install screen and the frames, at display
// scales 1 and 1.5) into DIR, to look at before committing.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/skin-art/canvas.h"
#include "tools/skin-art/controls_atlas.h"
#include "tools/skin-art/preview.h"
#include "tools/skin-art/updater_atlas.h"
#include "tools/skin-art/window_icon_art.h"

int main(int argc, char** argv) {
  std::string assets;
  std::string preview;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--assets") == 0) {
      assets = argv[i + 1];
    } else if (std::strcmp(argv[i], "--preview") == 0) {
      preview = argv[i + 1];
    } else {
      assets.clear();
      break;
    }
  }
  if (assets.empty() || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s --assets DIR [--preview DIR]\n", argv[0]);
    return 2;
  }

  const Canvas controls = DrawControlsAtlas();
  Canvas updater(1, 1);
  if (!DrawUpdaterAtlas(assets + "/Inter-Bold.otf", updater))
    return 1;
  bool ok =
      controls.writePng(assets + "/controls.png") && updater.writePng(assets + "/updater.png");
  for (int size : {16, 32, 48, 64, 128, 256})
    ok = ok &&
         DrawWindowIcon(size).writePng(assets + "/window-icon-" + std::to_string(size) + ".png");
  if (ok && !preview.empty()) {
    for (float scale : {1.0f, 1.5f}) {
      const std::string suffix = scale == 1.0f ? "" : "@1.5";
      ok = ok &&
           DrawScreenPreview(controls, updater, assets, scale)
               .writePng(preview + "/screen" + suffix + ".png", Rgba{0, 0, 0, 1}) &&
           DrawControlsPreview(controls, updater, assets, scale)
               .writePng(preview + "/frames" + suffix + ".png", Rgba{0, 0, 0, 1});
    }
  }
  return ok ? 0 : 1;
}
