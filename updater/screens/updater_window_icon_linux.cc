// X11 programs have no icon resources: the window gets the built-in images of every size.
#include <vector>

#include "gui/window_icon.h"
#include "updater/screens/updater_window.h"

namespace updater {

void UpdaterWindow::setProgramIcon() {
  const std::vector<WindowIconImage> images = loadWindowIcons();
  std::vector<WindowIconPixels> sizes;
  for (const WindowIconImage& image : images)
    sizes.push_back(WindowIconPixels{image.width, image.height, image.pixels.data()});
  setIcon(sizes);
}

}  // namespace updater
