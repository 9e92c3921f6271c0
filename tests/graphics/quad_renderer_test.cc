/*
 * Draws quads through the counting context and checks both the pixels they leave and the batches,
 * draw calls and flushes they cost. A typical test calls startFrame, queues quads with drawQuad,
 * calls flush to send them to OpenGL, and then reads the back buffer. The counters start at zero
 * with each test's fresh context, so the expected counts are totals since SetUp. One test runs
 * without the window fixture, to cover a context whose renderer was never started.
 */
#include <cmath>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "graphics/image_descriptor.h"
#include "graphics/yuv_image.h"
#include "tests/graphics/gl_window_fixture.h"

namespace {

const TextureRect kWhole{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Pixel kRedPixel{255, 0, 0, 255};
constexpr Pixel kBlackPixel{0, 0, 0, 255};

// One quad in unscaled units, with the box it must cover in window pixels. The angle is in
// radians.
struct PlacementCase {
  const char* name;
  float scale;
  int x, y, width, height;
  float angle;
  std::array<int, 4> expected;  // window pixels x0, y0, x1, y1 (exclusive)
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << c.name;
}

class QuadPlacementTest : public GLWindowTest,
                          public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(QuadPlacementTest, CoversExactlyTheScaledRectangle) {
  const PlacementCase& c = GetParam();
  context_->setScale(c.scale);
  startFrame();
  context_->drawQuad(nullptr, c.x, c.y, c.width, c.height, kWhole, kRed, c.angle);
  context_->flush();
  // The box must match to the pixel, so an edge that is off by one row or column fails.
  EXPECT_EQ(litBox(), c.expected);
  // The far ends are exclusive: the last red pixel is one before them, and the pixel diagonally
  // beyond that corner must still be black. For scale1 these are (29, 29) and (30, 30).
  const auto& e = c.expected;
  EXPECT_TRUE(NearPixel(pixel(e[0], e[1]), kRedPixel, 0));
  EXPECT_TRUE(NearPixel(pixel(e[2] - 1, e[3] - 1), kRedPixel, 0));
  EXPECT_TRUE(NearPixel(pixel(e[2], e[3]), kBlackPixel, 0));
}

// The scaled rotation works out as follows: a 40 x 12 bar at (50, 50) has its centre at (70, 56),
// so upright it spans x 64 to 76 and y 36 to 76. Times 1.5 that is 96 to 114 and 54 to 114. These
// sizes keep the edges on whole pixels; a height of 10 would put the left edge at 97.5.
const PlacementCase kPlacementCases[] = {
    {.name = "scale1",
     .scale = 1.0f,
     .x = 10,
     .y = 10,
     .width = 20,
     .height = 20,
     .angle = 0.0f,
     .expected = {10, 10, 30, 30}},
    {.name = "scale1_5",
     .scale = 1.5f,
     .x = 10,
     .y = 10,
     .width = 20,
     .height = 20,
     .angle = 0.0f,
     .expected = {15, 15, 45, 45}},
    // A 40 x 10 bar turned a quarter about its centre (70, 55) stands upright.
    {.name = "rotated",
     .scale = 1.0f,
     .x = 50,
     .y = 50,
     .width = 40,
     .height = 10,
     .angle = 1.5707964f,
     .expected = {65, 35, 75, 75}},
    {.name = "rotated_scaled",
     .scale = 1.5f,
     .x = 50,
     .y = 50,
     .width = 40,
     .height = 12,
     .angle = 1.5707964f,
     .expected = {96, 54, 114, 114}},
};

INSTANTIATE_TEST_SUITE_P(Scales,
                         QuadPlacementTest,
                         ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLWindowTest, ColorTintAndBlendingOverTheBlackFrame) {
  startFrame();
  EXPECT_TRUE(NearPixel(pixel(100, 100), kBlackPixel, 0));
  context_->drawQuad(nullptr, 0, 0, 100, 100, kWhole, MakeColor(0, 0, 255));
  context_->drawQuad(nullptr, 0, 0, 50, 50, kWhole, MakeColor(255, 255, 255, 128));
  context_->flush();
  EXPECT_TRUE(NearPixel(pixel(75, 75), Pixel{0, 0, 255, 255}, 0));
  // White at alpha 128 covers about half of the blue: red and green become 255 * 0.502 = 128,
  // while blue stays at 255. Alpha is blended with the same factors, 0.502 * 0.502 + 0.498 = 0.75,
  // which gives 191.
  EXPECT_TRUE(NearPixel(pixel(25, 25), Pixel{128, 128, 255, 191}, 2));
}

// A 4 x 4 RGBA surface of one colour. Drawn with a white tint it shows that colour unchanged, so a
// pixel tells which surface a quad used.
std::unique_ptr<AbstractSurface> SolidSurface(AbstractGraphicsContext* context, Color color) {
  auto surface = context->createSurface();
  // A fatal ASSERT needs a function returning void, so this one only records the failure.
  EXPECT_TRUE(surface->CreateSurface(SurfaceDescription{kSurfaceRGBA, 4, 4}));
  ImageDescriptor image;
  FillImage(image, kSurfaceRGBA, 4, 4, [color](int, int) { return color; });
  surface->upload(image, 0, 0);
  return surface;
}

TEST_F(GLWindowTest, FullBufferFlushesEarlyOnce) {
  auto surface = SolidSurface(context_.get(), kRed);
  startFrame();
  // Four vertices a quad make 4096, which exactly fills the buffer without a flush. The remainder
  // keeps x inside the 320 pixel window.
  for (int i = 0; i < 1024; ++i)
    context_->drawQuad(surface.get(), i % 300, 0, 1, 1, kWhole, 0xffffffff);
  EXPECT_EQ(context_->flushes, 0);
  context_->drawQuad(surface.get(), 5, 100, 10, 10, kWhole, 0xffffffff);  // the 1025th
  EXPECT_EQ(context_->flushes, 1);
  EXPECT_EQ(context_->drawCalls, 1);
  context_->flush();
  EXPECT_EQ(context_->flushes, 2);
  EXPECT_EQ(context_->drawCalls, 2);
  ASSERT_EQ(context_->flushedBatches.size(), 2u);
  EXPECT_EQ(context_->flushedBatches[0].second, 4096);
  EXPECT_EQ(context_->flushedBatches[1].second, 4);
  // Both halves reached the frame.
  EXPECT_TRUE(NearPixel(pixel(100, 0), kRedPixel, 0));
  // Inside the 1025th quad, which only the second flush drew.
  EXPECT_TRUE(NearPixel(pixel(10, 105), kRedPixel, 0));
}

TEST_F(GLWindowTest, AlternatingSurfacesMakeOneBatchEach) {
  auto red = SolidSurface(context_.get(), kRed);
  auto green = SolidSurface(context_.get(), MakeColor(0, 255, 0));
  startFrame();
  for (int i = 0; i < 10; ++i)
    context_->drawQuad(i % 2 ? green.get() : red.get(), i * 20, 0, 20, 20, kWhole, 0xffffffff);
  // Untextured quads after textured ones must not pick up the last texture.
  context_->drawQuad(nullptr, 0, 50, 20, 20, kWhole, MakeColor(0, 0, 255));
  context_->flush();
  EXPECT_EQ(context_->flushes, 1);
  // Neighbouring quads never share a surface here, so none can be merged: ten textured batches and
  // one untextured.
  EXPECT_EQ(context_->drawCalls, 11);
  ASSERT_EQ(context_->flushedBatches.size(), 11u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(context_->flushedBatches[i].first, i % 2 ? green.get() : red.get());
  EXPECT_TRUE(NearPixel(pixel(10, 10), kRedPixel, 0));
  EXPECT_TRUE(NearPixel(pixel(30, 10), Pixel{0, 255, 0, 255}, 0));
  EXPECT_TRUE(NearPixel(pixel(10, 60), Pixel{0, 0, 255, 255}, 0));
}

TEST_F(GLWindowTest, QuadsAndFlushesFromAnotherThreadThrow) {
  startFrame();
  std::string drawError;
  std::string flushError;
  // Each call has its own catch inside the thread, because an exception leaving a thread function
  // ends the program, and the failing drawQuad must not keep flush from being tried.
  std::thread other([&] {
    try {
      context_->drawQuad(nullptr, 0, 0, 10, 10, kWhole, kRed);
    } catch (const std::runtime_error& e) {
      drawError = e.what();
    }
    try {
      context_->flush();
    } catch (const std::runtime_error& e) {
      flushError = e.what();
    }
  });
  // The strings may be read only after the join, as the other thread writes them.
  other.join();
  EXPECT_EQ(drawError, "only main thread!");
  EXPECT_EQ(flushError, "only main thread!");
  // Nothing was added; the owning thread goes on drawing.
  context_->flush();
  // The counting flush lists pending batches before the base call throws, so an empty list also
  // shows that the rejected quad left nothing behind.
  EXPECT_TRUE(context_->flushedBatches.empty());
  EXPECT_TRUE(NearPixel(pixel(5, 5), kBlackPixel, 0));
}

TEST_F(GLWindowTest, PresentKeepsTheLastHundredFrameTimes) {
  // Five frames more than are kept, so the oldest entries have to be dropped.
  for (int i = 0; i < 105; ++i) {
    startFrame();
    context_->flush();
    EXPECT_TRUE(context_->present());
  }
  const auto times = context_->frameTimes();
  ASSERT_EQ(times.size(), 100u);
  // Strictly rising values show that the times come back oldest first, even after entries were
  // dropped.
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_LT(times[i - 1], times[i]);
}

TEST(GraphicsContextWithoutOpenGL, DrawsNothingAndMakesNothing) {
  // No initRenderer: OpenGL is not loaded, so nothing may reach it.
  GraphicsContextOpenGLGLFW context(nullptr);
  EXPECT_FALSE(context.Clear());
  EXPECT_EQ(context.createSurface(), nullptr);
  EXPECT_EQ(context.createVertexBuffer(), nullptr);
  EXPECT_FALSE(context.drawIndexed(0, 6, 4, 0));
  context.drawQuad(nullptr, 0, 0, 1, 1, kWhole, kRed);  // no buffer: ignored
}

TEST_F(GLWindowTest, SecondInitRendererThrowsError) {
  // Caught by hand rather than with EXPECT_THROW, so that the message can be compared as well.
  try {
    context_->initRenderer();
    FAIL() << "initRenderer ran twice";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error");
  }
}

}  // namespace
