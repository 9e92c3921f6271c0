#ifndef TOOLS_GUI_GALLERY_GALLERY_WINDOW_H_
#define TOOLS_GUI_GALLERY_GALLERY_WINDOW_H_

#include <atomic>
#include <memory>
#include <vector>

#include "gui/player_gui_main_window.h"
#include "gui/widget.h"

// The gallery: every widget of the toolkit on the updater's background, as the screens use them.
// Widgets are made in onInit (main thread) and released in onDestroy, before the root goes.
// Commands are printed on standard output as "command <id>" and "link <name>".
class GalleryWindow : public PlayerGUIMainWindow {
 public:
  void onCommand(int id) override;
  void onInit() override;
  void onDestroy() override;
  // Render thread: counts the frames and the draw calls they will need.
  void onFrameRendered() override;

  long frames() const { return frames_.load(); }
  long drawCalls() const { return drawCalls_.load(); }

 private:
  std::vector<std::unique_ptr<Widget>> widgets_;
  std::atomic<long> frames_{0};
  std::atomic<long> drawCalls_{0};
};

#endif  // TOOLS_GUI_GALLERY_GALLERY_WINDOW_H_
