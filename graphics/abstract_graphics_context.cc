/*
 * Writes textured quads into a mapped vertex buffer and groups consecutive ones that share a
 * surface into batches. drawQuad() and drawPixelQuad() both end in addQuad(), the first passing
 * the context's scale, the second 1. initRenderer() has to come first, because addQuad() drops
 * quads while no buffer is mapped. Quads are tied to the drawing thread by a check, whereas the
 * frame times have their own mutex.
 */
#include "graphics/abstract_graphics_context.h"

#include <cmath>
#include <stdexcept>

#include "diagnostics/clock.h"

// The constructing thread counts as the drawing thread until setDrawingThread() names another.
AbstractGraphicsContext::AbstractGraphicsContext() : drawingThread_(std::this_thread::get_id()) {
  batches_.reserve(16);
}

AbstractGraphicsContext::~AbstractGraphicsContext() = default;

void AbstractGraphicsContext::getLogicalSize(int& width, int& height) {
  getDrawableSize(width, height);
  width = static_cast<int>(static_cast<float>(width) / scale_);
  height = static_cast<int>(static_cast<float>(height) / scale_);
}

void AbstractGraphicsContext::setCursor(int /*kind*/) {}

void AbstractGraphicsContext::setCursorImage(std::shared_ptr<CursorImage> /*image*/) {}

const char* AbstractGraphicsContext::getClipboardText() {
  return nullptr;
}

void AbstractGraphicsContext::setClipboardText(const char* /*text*/) {}

bool AbstractGraphicsContext::initRenderer() {
  if (!initOpenGL())
    throw std::runtime_error("error");
  // The buffer is allocated before it is mapped; map() supplies the two arrays that addQuad()
  // writes through.
  vertexBuffer_ = createVertexBuffer();
  vertexBuffer_->allocate(kMaxVertices, kMaxIndices);
  vertexCount_ = 0;
  indexCount_ = 0;
  vertexBuffer_->map(vertexArray_, indexArray_);
  return true;
}

bool AbstractGraphicsContext::setColor(Color color) {
  drawColor_ = color;
  return true;
}

bool AbstractGraphicsContext::setTextColor(Color color) {
  textColor_ = color;
  return true;
}

void AbstractGraphicsContext::checkDrawingThread() const {
  if (std::this_thread::get_id() != drawingThread_)
    throw std::runtime_error("only main thread!");
}

void AbstractGraphicsContext::resetBatches() {
  batches_.clear();
  if (vertexBuffer_)
    vertexBuffer_->map(vertexArray_, indexArray_);
  vertexCount_ = 0;
  indexCount_ = 0;
}

void AbstractGraphicsContext::drawQuad(AbstractSurface* surface,
                                       int x,
                                       int y,
                                       int width,
                                       int height,
                                       const TextureRect& rect,
                                       Color color,
                                       float angle) {
  addQuad(surface, x, y, width, height, rect, color, angle, scale_);
}

int AbstractGraphicsContext::pixelEdge(int logical) const {
  // floor(v + 0.5) rounds to nearest on both sides of zero: at scale 1.25, 3 gives 4 and -3 gives
  // -4, where a plain cast of the sum would give -3.
  return static_cast<int>(std::floor(static_cast<float>(logical) * scale_ + 0.5f));
}

void AbstractGraphicsContext::drawPixelQuad(AbstractSurface* surface,
                                            int x,
                                            int y,
                                            int width,
                                            int height,
                                            const TextureRect& rect,
                                            Color color) {
  addQuad(surface, x, y, width, height, rect, color, 0.0f, 1.0f);
}

void AbstractGraphicsContext::addQuad(AbstractSurface* surface,
                                      int x,
                                      int y,
                                      int width,
                                      int height,
                                      const TextureRect& rect,
                                      Color color,
                                      float angle,
                                      float scale) {
  checkDrawingThread();
  if (!vertexArray_ || !indexArray_)
    return;
  // Vertices run out first: 1024 quads use all 4096 but only 6144 indices. The check precedes the
  // batch lookup and the array offsets because flush() empties the batches and the code below
  // relies on fresh counts.
  if (vertexCount_ + 4 > kMaxVertices || indexCount_ + 6 > kMaxIndices)
    flush();
  // Only the last batch is compared, which keeps the drawing order: surfaces A, B, A make three
  // batches.
  if (batches_.empty() || batches_.back().surface != surface)
    batches_.push_back(Batch{surface, vertexCount_, 0, indexCount_, 0});
  Batch& batch = batches_.back();
  // Indices count from the batch's first vertex, so drawing must add firstVertex back. In a batch
  // starting at vertex 8, the quad written at vertex 12 gets i = 4 and the triangles 4-5-7 and
  // 5-6-7.
  const auto i = static_cast<uint16_t>(vertexCount_ - batch.firstVertex);
  batch.vertexCount += 4;
  batch.indexCount += 6;
  uint16_t* index = indexArray_ + indexCount_;
  index[0] = i;
  index[1] = i + 1;
  index[2] = i + 3;
  index[3] = i + 1;
  index[4] = i + 2;
  index[5] = i + 3;

  float px[4] = {float(x), float(x + width), float(x + width), float(x)};
  float py[4] = {float(y), float(y), float(y + height), float(y + height)};
  const float ps[4] = {rect.s, rect.s + rect.width, rect.s + rect.width, rect.s};
  const float pt[4] = {rect.t, rect.t, rect.t + rect.height, rect.t + rect.height};
  // Rotation happens before scaling, about the centre in unscaled units. A 4 x 2 quad at the
  // origin turned by a quarter circle moves its corner (0, 0) to about (3, -1).
  if (angle != 0.0f) {
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const double cx = x + width / 2.0;
    const double cy = y + height / 2.0;
    for (int k = 0; k < 4; ++k) {
      const double dx = px[k] - cx;
      const double dy = py[k] - cy;
      px[k] = static_cast<float>(dx * c - dy * s + cx);
      py[k] = static_cast<float>(dx * s + dy * c + cy);
    }
  }
  Vertex* vertex = vertexArray_ + vertexCount_;
  for (int k = 0; k < 4; ++k) {
    vertex[k].x = px[k] * scale;
    vertex[k].y = py[k] * scale;
    vertex[k].z = 0.0f;
    // The lowest byte goes first: 0x11223344 is stored as 44, 33, 22, 11.
    vertex[k].color[0] = static_cast<uint8_t>(color);
    vertex[k].color[1] = static_cast<uint8_t>(color >> 8);
    vertex[k].color[2] = static_cast<uint8_t>(color >> 16);
    vertex[k].color[3] = static_cast<uint8_t>(color >> 24);
    vertex[k].s = ps[k];
    vertex[k].t = pt[k];
  }
  vertexCount_ += 4;
  indexCount_ += 6;
}

bool AbstractGraphicsContext::present() {
  std::lock_guard<std::mutex> lock(presentLock_);
  const bool swapped = swapBuffers();
  // Recorded after the swap returns and whatever its result, so a failed swap also enters the
  // history.
  frameTimes_.push_back(UniqueMicroseconds());
  while (frameTimes_.size() > kFrameHistory)
    frameTimes_.pop_front();
  return swapped;
}

std::deque<uint64_t> AbstractGraphicsContext::frameTimes() const {
  std::lock_guard<std::mutex> lock(presentLock_);
  // The copy is made under the lock, so the caller can walk it while present() changes the
  // original.
  return frameTimes_;
}
