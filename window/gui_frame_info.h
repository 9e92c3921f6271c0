#ifndef WINDOW_GUI_FRAME_INFO_H_
#define WINDOW_GUI_FRAME_INFO_H_

// What the GUI's update receives every pass: the window library's clock in seconds and the
// window's screen rectangle (-1 until read).
struct GUIFrameInfo {
  double time = 0.0;
  int x = -1;
  int y = -1;
  int width = -1;
  int height = -1;
};

#endif  // WINDOW_GUI_FRAME_INFO_H_
