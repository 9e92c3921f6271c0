#ifndef GUI_RENDER_BLOCK_H_
#define GUI_RENDER_BLOCK_H_

class AbstractGraphicsContext;

// A laid-out run of a label: its place relative to the label, its size and baseline, the space
// that follows it on its line, and whether its line ends after it.
class RenderBlock {
 public:
  virtual ~RenderBlock() = default;

  // The run's natural size; false when it has nothing to measure.
  virtual bool measure(AbstractGraphicsContext* graphics, int& width, int& height) = 0;
  virtual void setSize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
  }
  // Draws the run at (originX + x, originY + y); an inactive run is greyed.
  virtual void draw(AbstractGraphicsContext* graphics, int originX, int originY, bool active) = 0;

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int ascent = 0;
  int spacing = 0;
  bool endsLine = false;
  bool breakAfter = false;
};

#endif  // GUI_RENDER_BLOCK_H_
