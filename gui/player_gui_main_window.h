#ifndef GUI_PLAYER_GUI_MAIN_WINDOW_H_
#define GUI_PLAYER_GUI_MAIN_WINDOW_H_

#include <memory>

#include "gui/player_gui.h"
#include "window/glfw_app_main_window.h"

// An application main window whose GUI root is a PlayerGUI, reachable with its own type. The
// window layer knows its root only as a WindowGUI; this is where the two meet.
class PlayerGUIMainWindow : public GLFWAppMainWindow {
 public:
  // Makes the PlayerGUI. Main thread, during init, with the OpenGL context current.
  std::shared_ptr<WindowGUI> createGUI(PlayerGUICommandHandler* handler,
                                       GraphicsContextOpenGLGLFW* graphics) final;

  // The window's root; null before init and after the teardown. Any thread that may call gui().
  std::shared_ptr<PlayerGUI> playerGUI() const;
};

#endif  // GUI_PLAYER_GUI_MAIN_WINDOW_H_
