#include "gui/player_gui_main_window.h"

#include "graphics/graphics_context_opengl_glfw.h"

std::shared_ptr<WindowGUI> PlayerGUIMainWindow::createGUI(PlayerGUICommandHandler* handler,
                                                          GraphicsContextOpenGLGLFW* graphics) {
  return std::make_shared<PlayerGUI>(handler, graphics);
}

std::shared_ptr<PlayerGUI> PlayerGUIMainWindow::playerGUI() const {
  // createGUI is final, so every root of this window is a PlayerGUI.
  return std::static_pointer_cast<PlayerGUI>(gui());
}
