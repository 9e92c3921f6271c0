#ifndef GRAPHICS_ABSTRACT_GRAPHICS_CONTEXT_H_
#define GRAPHICS_ABSTRACT_GRAPHICS_CONTEXT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/abstract_text_service.h"
#include "graphics/abstract_vertex_buffer.h"
#include "graphics/color.h"
#include "graphics/texture_rect.h"

class GraphicsFont;

// An RGBA cursor image with its hot spot.
struct CursorImage {
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, R G B A, rows top to bottom
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
};

// The renderer logic of every graphics context: quads in logical pixels batched per surface into
// one buffer of 4096 vertices and 8192 indices, text layout, and the frame-time history.
// Threads: quads and flushes only on the drawing thread (else "only main thread!"); present from
// the thread that has the OpenGL context; everything else is serialised by the window lock.
class AbstractGraphicsContext {
 public:
  static constexpr int kMaxVertices = 4096;
  static constexpr int kMaxIndices = 8192;
  static constexpr size_t kFrameHistory = 100;

  // Draw modes of drawText.
  enum TextMode : int { kTextSingleLine = 0, kTextLeft = 1, kTextCentered = 2, kTextJustified = 4 };

  AbstractGraphicsContext();
  virtual ~AbstractGraphicsContext();

  AbstractGraphicsContext(const AbstractGraphicsContext&) = delete;
  AbstractGraphicsContext& operator=(const AbstractGraphicsContext&) = delete;

  virtual void* nativeContext() = 0;
  // Starts a frame: viewport, projection, black background. False without OpenGL.
  virtual bool Clear() = 0;
  // Draws and empties the batches. Drawing thread only.
  virtual bool flush() = 0;
  // A new surface, or null while OpenGL is not ready.
  virtual std::unique_ptr<AbstractSurface> createSurface() = 0;
  virtual void getWindowSize(int& width, int& height) = 0;
  virtual void getDrawableSize(int& width, int& height) = 0;
  // Drawable size divided by the scale, truncated.
  virtual void getLogicalSize(int& width, int& height);
  virtual void getWindowRect(int& x, int& y, int& width, int& height) = 0;
  virtual void setCursor(int kind);
  virtual void setCursorImage(std::shared_ptr<CursorImage> image);
  // UTF-8 text, or null. Valid until the next clipboard call.
  virtual const char* getClipboardText();
  virtual void setClipboardText(const char* text);
  virtual bool swapBuffers() = 0;
  virtual bool initOpenGL() = 0;
  virtual bool isReady() = 0;
  virtual std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() = 0;
  virtual void unbindTexture() = 0;
  virtual bool drawIndexed(int firstIndex, int indexCount, int vertexCount, int baseVertex) = 0;

  // Loads OpenGL (throws the plain text "error" when it cannot) and makes the mapped vertex
  // buffer. Once, with the OpenGL context current.
  bool initRenderer();

  bool setColor(Color color);
  bool setTextColor(Color color);
  Color color() const { return drawColor_; }
  Color textColor() const { return textColor_; }

  // Adds a quad at logical (x, y) of width x height, textured with `surface` (or untextured when
  // null) over `rect`, tinted `color` and rotated by `angle` radians about its centre. Flushes
  // first when the buffer is full. Drawing thread only.
  void drawQuad(AbstractSurface* surface,
                int x,
                int y,
                int width,
                int height,
                const TextureRect& rect,
                Color color,
                float angle = 0.0f);

  // The window pixel edge nearest to the logical coordinate `logical` at this context's scale.
  int pixelEdge(int logical) const;
  // drawQuad in window pixels: the quad covers exactly the pixels [x, x + width) x [y, y +
  // height), whatever the scale. Drawing thread only.
  void drawPixelQuad(AbstractSurface* surface,
                     int x,
                     int y,
                     int width,
                     int height,
                     const TextureRect& rect,
                     Color color);

  // Size of `count` codepoints from `first` (-1: to the end) in logical pixels. With wrap 1 the
  // incoming width is the wrap width. False for no text or no font.
  bool measureText(const std::u32string& text,
                   int first,
                   int count,
                   GraphicsFont* font,
                   int& width,
                   int& height,
                   int wrap);
  // Draws the codepoints at logical (x, y) in the text colour, in a TextMode within `width`.
  bool drawText(const std::u32string& text,
                int first,
                int count,
                GraphicsFont* font,
                int x,
                int y,
                int width,
                int mode);

  // Swaps the buffers under the present lock and records the time in the frame-time history.
  bool present();
  std::deque<uint64_t> frameTimes() const;

  // The runs of quads waiting for the next flush; each becomes one draw call. Drawing thread.
  int pendingBatches() const { return static_cast<int>(batches_.size()); }

  float scale() const { return scale_; }
  void setScale(float scale) { scale_ = scale; }
  int dpi() const { return dpi_; }
  void setDpi(int dpi) { dpi_ = dpi; }
  AbstractTextService* textService() const { return textService_.get(); }
  std::thread::id drawingThread() const { return drawingThread_; }
  // The GUI root names the thread that renders at the start of every render.
  void setDrawingThread(std::thread::id id) { drawingThread_ = id; }

 protected:
  // One run of quads with the same surface.
  struct Batch {
    AbstractSurface* surface;
    int firstVertex;
    int vertexCount;
    int firstIndex;
    int indexCount;
  };

  // drawQuad with an explicit logical-to-window scale.
  void addQuad(AbstractSurface* surface,
               int x,
               int y,
               int width,
               int height,
               const TextureRect& rect,
               Color color,
               float angle,
               float scale);
  // Throws "only main thread!" unless called on the drawing thread.
  void checkDrawingThread() const;
  // Empties the batches, maps the buffer again and zeroes the counts.
  void resetBatches();

  std::unique_ptr<AbstractTextService> textService_;
  std::unique_ptr<AbstractVertexBuffer> vertexBuffer_;
  int vertexCount_ = 0;
  int indexCount_ = 0;
  Vertex* vertexArray_ = nullptr;
  uint16_t* indexArray_ = nullptr;
  std::vector<Batch> batches_;

 private:
  struct Word;
  // Words [firstWord, endWord) of one line; width from the line's start to its last word's end.
  struct Line {
    size_t firstWord;
    size_t endWord;
    int width;
  };
  std::vector<Word> splitWords(const std::u32string& text,
                               int first,
                               int count,
                               GraphicsFont* font);
  // The one line breaking of measureText and drawText, so that a text is drawn on the lines it
  // was measured with.
  static std::vector<Line> breakLines(const std::vector<Word>& words, int wrapWidth);
  void drawLine(const std::u32string& text,
                const std::vector<Word>& words,
                int x,
                int y,
                GraphicsFont* font,
                float extraGap);
  // The glyph's bitmap from window column `windowX`, its row from logical line `y` or the word's
  // baseline.
  void drawGlyph(const GlyphInfo& glyph, GraphicsFont* font, int windowX, int y, int& baseline);

  Color drawColor_ = 0xffffffff;
  Color textColor_ = 0xffffffff;
  float scale_ = 1.0f;
  int dpi_ = 96;
  std::thread::id drawingThread_;
  // A leaf lock (docs/threads.md).
  mutable std::mutex presentLock_;
  std::deque<uint64_t> frameTimes_;
};

#endif  // GRAPHICS_ABSTRACT_GRAPHICS_CONTEXT_H_
