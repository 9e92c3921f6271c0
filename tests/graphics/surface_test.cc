/*
 * Checks surfaces from creation through upload to the drawn pixels, along with the image
 * descriptors and shader programs they rely on. The drawing tests follow one path: create the
 * surface for a format and size, fill an ImageDescriptor, upload it, draw a region and flush, then
 * compare pixels in the back buffer. For YUV formats the expected colour is computed here on the
 * CPU and compared within a small tolerance. Tests that expect an error create a LogCapture before
 * the failing call and compare the messages it collected.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/image_descriptor.h"
#include "graphics/shader_program.h"
#include "graphics/surface_opengl.h"
#include "graphics/yuv_image.h"
#include "tests/graphics/gl_window_fixture.h"
#include "tests/support/log_capture.h"

namespace {

const TextureRect kWhole{0.0f, 0.0f, 1.0f, 1.0f};

// What the fragment programs make of studio-range YUV, clamped to bytes.
Pixel ExpectedRGB(Color color) {
  // The luma offset is taken off and the chroma is centred on zero before the matrix is applied.
  // Bytes (126, 128, 128) give (129, 128, 129) rather than an even grey, because 128 / 255 lies
  // slightly above 0.5; the comparisons need their tolerance partly for this.
  const YUV yuv = RGBToYUV(color);
  const double y = yuv.y / 255.0 - 0.0625;
  const double u = yuv.u / 255.0 - 0.5;
  const double v = yuv.v / 255.0 - 0.5;
  auto byte = [](double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
  };
  return Pixel{byte(1.164 * y + 1.596 * v), byte(1.164 * y - 0.391 * u - 0.813 * v),
               byte(1.164 * y + 2.018 * u), 255};
}

// One pixel format with the colour of each half. Colours hold red in the lowest byte, then green,
// then blue.
struct FrameCase {
  const char* name;
  int format;
  Color left;
  Color right;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

class YUVFrameTest : public GLWindowTest, public ::testing::WithParamInterface<FrameCase> {};

// A 64 x 32 frame whose left and right halves have different colours, drawn 1:1 at (0, 0): each
// half comes out as its RGB, so the planes and the chroma of each half are where they belong.
TEST_P(YUVFrameTest, HalvesComeOutAsTheirRGB) {
  const FrameCase& c = GetParam();
  auto surface = context_->createSurface();
  ASSERT_TRUE(surface->CreateSurface(SurfaceDescription{c.format, 64, 32}));
  ImageDescriptor image;
  // The seam at x = 32 is even, so no chroma sample shared by two neighbouring pixels mixes the
  // two colours.
  FillImage(image, c.format, 64, 32, [&](int x, int) { return x < 32 ? c.left : c.right; });
  surface->upload(image, 0, 0);
  startFrame();
  // The first four numbers are the target rectangle, the last four the source region in the
  // surface.
  surface->drawRegion(0, 0, 64, 32, 0, 0, 64, 32);
  context_->flush();
  // Both sample points lie well away from the seam, where filtering could blend the halves.
  EXPECT_TRUE(NearPixel(pixel(12, 16), ExpectedRGB(c.left), 4)) << "left half";
  EXPECT_TRUE(NearPixel(pixel(52, 16), ExpectedRGB(c.right), 4)) << "right half";
  // The same colours are what was asked for, within the studio-range rounding.
  EXPECT_TRUE(NearPixel(
      ExpectedRGB(c.left),
      Pixel{int(c.left & 0xff), int(c.left >> 8 & 0xff), int(c.left >> 16 & 0xff), 255}, 4));
}

// The coloured cases have unequal chroma in each half, so swapped u and v would show. The grey
// case has neutral chroma and leaves the brightness to be checked.
const FrameCase kFrameCases[] = {
    {.name = "semi_planar",
     .format = kSurfaceYUV420SemiPlanar,
     .left = MakeColor(200, 40, 40),
     .right = MakeColor(40, 60, 200)},
    {.name = "planar",
     .format = kSurfaceYUV420Planar,
     .left = MakeColor(40, 200, 60),
     .right = MakeColor(230, 230, 230)},
    {.name = "packed",
     .format = kSurfaceYUV422Packed,
     .left = MakeColor(230, 200, 30),
     .right = MakeColor(120, 30, 160)},
    {.name = "planar_grey",
     .format = kSurfaceYUV420Planar,
     .left = MakeColor(128, 128, 128),
     .right = MakeColor(30, 30, 30)},
};

INSTANTIATE_TEST_SUITE_P(Formats,
                         YUVFrameTest,
                         ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLWindowTest, RGBAAndBGRAUploadsKeepTheirChannelOrder) {
  for (int format : {kSurfaceRGBA, kSurfaceBGRA}) {
    auto surface = context_->createSurface();
    ASSERT_TRUE(surface->CreateSurface(SurfaceDescription{format, 8, 8}));
    ImageDescriptor image;
    // Red and blue are far apart, so exchanging them in either format fails the check.
    FillImage(image, format, 8, 8, [](int, int) { return MakeColor(250, 120, 10); });
    surface->upload(image, 0, 0);
    startFrame();
    // The 8 x 8 surface is drawn at twice its size, which puts (8, 8) in the middle of the quad.
    surface->drawRegion(0, 0, 16, 16, 0, 0, 8, 8);
    context_->flush();
    EXPECT_TRUE(NearPixel(pixel(8, 8), Pixel{250, 120, 10, 255}, 1)) << "format " << format;
  }
}

TEST_F(GLWindowTest, CreateSurfaceChecksTheHardwareLimit) {
  const int limit = context_->maxTextureSize();
  // The planar test below creates a surface 1920 pixels wide.
  ASSERT_GE(limit, 1920);
  LogCapture log;
  auto surface = context_->createSurface();
  // A single row of one-byte pixels reaches the limit without taking much memory. Exactly the
  // limit is allowed, and one more in either direction is refused.
  EXPECT_TRUE(surface->CreateSurface(SurfaceDescription{kSurfaceAlpha, limit, 1}));
  EXPECT_FALSE(surface->CreateSurface(SurfaceDescription{kSurfaceAlpha, limit + 1, 1}));
  EXPECT_FALSE(surface->CreateSurface(SurfaceDescription{kSurfaceAlpha, 1, limit + 1}));
  // Two entries for three calls: the accepted size must log nothing.
  EXPECT_EQ(
      log.messagesOf("SurfaceOpenGL::CreateSurface"),
      (std::vector<std::string>{"Texture size is over hw limit", "Texture size is over hw limit"}));
}

TEST_F(GLWindowTest, PlanarSurfaceHasHalfSizeChromaAndRecreatesOnlyOnChange) {
  SurfaceOpenGL surface(context_.get());
  ASSERT_TRUE(surface.CreateSurface(SurfaceDescription{kSurfaceYUV420Planar, 1920, 1080}));
  ASSERT_NE(surface.plane(2), nullptr);
  EXPECT_EQ(surface.plane(0)->width, 1920);
  EXPECT_EQ(surface.plane(0)->height, 1080);
  EXPECT_EQ(surface.plane(1)->width, 960);
  EXPECT_EQ(surface.plane(1)->height, 540);
  EXPECT_EQ(surface.plane(2)->width, 960);
  EXPECT_EQ(surface.plane(2)->height, 540);
  ASSERT_NE(surface.program(), nullptr);
  EXPECT_TRUE(surface.program()->compiled());
  // Kept so that the next call can be shown to reuse the same texture and program.
  const unsigned y = surface.textureName(0);
  const ShaderProgram* program = surface.program();

  ASSERT_TRUE(surface.CreateSurface(SurfaceDescription{kSurfaceYUV420Planar, 1920, 1080}));
  EXPECT_EQ(surface.textureName(0), y);  // same description: nothing made again
  EXPECT_EQ(surface.program(), program);

  // A changed description replaces everything: RGBA needs neither a conversion program nor chroma
  // planes, so both must be gone.
  ASSERT_TRUE(surface.CreateSurface(SurfaceDescription{kSurfaceRGBA, 64, 32}));
  EXPECT_EQ(surface.program(), nullptr);
  EXPECT_EQ(surface.plane(1), nullptr);
  // Pixels are divided by the 64 x 32 size: 16 / 64 and 8 / 32 give 0.25, 32 / 64 and 16 / 32 give
  // 0.5.
  const TextureRect rect = surface.textureRect(16, 8, 32, 16);
  EXPECT_FLOAT_EQ(rect.s, 0.25f);
  EXPECT_FLOAT_EQ(rect.t, 0.25f);
  EXPECT_FLOAT_EQ(rect.width, 0.5f);
  EXPECT_FLOAT_EQ(rect.height, 0.5f);
}

TEST_F(GLWindowTest, SurfaceWithoutTexturesHasNoRegion) {
  SurfaceOpenGL surface(context_.get());
  // With no texture there is no size to divide by, so the rectangle comes back as -1 rather than
  // as usable coordinates.
  const TextureRect rect = surface.textureRect(0, 0, 256, 256);
  EXPECT_EQ(rect.s, -1.0f);
  EXPECT_EQ(rect.height, -1.0f);
}

TEST_F(GLWindowTest, UploadSkipsPlanesWithoutValidSize) {
  auto surface = context_->createSurface();
  ASSERT_TRUE(surface->CreateSurface(SurfaceDescription{kSurfaceRGBA, 8, 8}));
  ImageDescriptor image;
  FillImage(image, kSurfaceRGBA, 8, 8, [](int, int) { return MakeColor(0, 255, 0); });
  surface->upload(image, 0, 0);
  ImageDescriptor empty;
  FillImage(empty, kSurfaceRGBA, 8, 8, [](int, int) { return MakeColor(255, 0, 0); });
  // The red image still has its data, and only the valid width says there is nothing to copy. The
  // green of the first upload must therefore remain.
  empty.planes[0].validWidth = 0;
  surface->upload(empty, 0, 0);
  startFrame();
  surface->drawRegion(0, 0, 8, 8, 0, 0, 8, 8);
  context_->flush();
  EXPECT_TRUE(NearPixel(pixel(4, 4), Pixel{0, 255, 0, 255}, 0));
}

TEST_F(GLWindowTest, LockedImageUploadsThroughPixelBuffers) {
  auto surface = context_->createSurface();
  ASSERT_TRUE(surface->CreateSurface(SurfaceDescription{kSurfaceYUV420SemiPlanar, 16, 16}));
  ImageDescriptor image;
  // Locking supplies the memory to write into; the test allocates none itself.
  surface->lockImage(image);
  ASSERT_NE(image.planes[0].data, nullptr);
  ASSERT_NE(image.planes[1].data, nullptr);
  const YUV yuv = RGBToYUV(MakeColor(40, 180, 220));
  std::fill_n(image.planes[0].data, 16 * 16, yuv.y);
  // The second plane holds 8 x 8 pairs, u before v, one pair for each 2 x 2 block of pixels.
  for (int i = 0; i < 8 * 8; ++i) {
    image.planes[1].data[i * 2] = yuv.u;
    image.planes[1].data[i * 2 + 1] = yuv.v;
  }
  // The valid size is given in pixels of the whole image for both planes, so the chroma plane also
  // says 16 although it is 8 pairs wide.
  for (int i = 0; i < 2; ++i) {
    image.planes[i].validWidth = 16;
    image.planes[i].validHeight = 16;
  }
  surface->unlockImage(image);
  // Unlocking takes the memory back, so nothing may be written through the descriptor afterwards.
  EXPECT_EQ(image.planes[0].data, nullptr);
  startFrame();
  surface->drawRegion(0, 0, 16, 16, 0, 0, 16, 16);
  context_->flush();
  EXPECT_TRUE(NearPixel(pixel(8, 8), ExpectedRGB(MakeColor(40, 180, 220)), 4));
}

TEST(ImageDescriptorTest, DescribesThePlanesOfEachFormat) {
  struct Case {
    int format;
    std::vector<size_t> bytes;  // per described plane, for 8 x 4
  };
  // For 8 x 4 pixels, luma takes 32 bytes. Chroma at half size is 4 x 2, which makes 16 bytes as
  // pairs or 8 in each separate plane. Packed 4:2:2 takes two bytes a pixel, 64 in all.
  const Case cases[] = {
      {.format = kSurfaceAlpha, .bytes = {32}},
      {.format = kSurfaceRGBA, .bytes = {128}},
      {.format = kSurfaceBGRA, .bytes = {128}},
      {.format = kSurfaceYUV420SemiPlanar, .bytes = {32, 16}},
      {.format = kSurfaceYUV420Planar, .bytes = {32, 8, 8}},
      {.format = kSurfaceYUV422Packed, .bytes = {64}},
  };
  for (const Case& c : cases) {
    ImageDescriptor image;
    image.setup(c.format, 8, 4, ImageDescriptor::kAllocateZeroed);
    for (size_t i = 0; i < 3; ++i) {
      if (i < c.bytes.size()) {
        EXPECT_EQ(image.planes[i].byteSize(), c.bytes[i]) << c.format << " plane " << i;
        EXPECT_TRUE(image.planes[i].ownsData);
        // Holds for the smaller chroma planes too, since the valid width counts image pixels.
        EXPECT_EQ(image.planes[i].validWidth, 8);
      } else {
        // Planes the format does not use must stay without data.
        EXPECT_EQ(image.planes[i].data, nullptr) << c.format << " plane " << i;
      }
    }
  }
  ImageDescriptor image;
  try {
    image.setup(kSurfaceInvalid, 8, 8, ImageDescriptor::kAllocate);
    FAIL() << "format 0 was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error");
  }
}

TEST_F(GLWindowTest, ShaderErrorsAreLoggedWithTheDriversText) {
  LogCapture log;
  // The call to an undeclared function makes the driver reject the shader. The constructor still
  // returns, and the failure shows in compiled() and the log.
  ShaderProgram program(kSurfaceYUV420Planar, "#version 110\nvoid main() { undefined_call(); }\n");
  EXPECT_FALSE(program.compiled());
  const auto messages = log.messagesOf("ShaderProgram::compile_glsl_shader");
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(messages[0].rfind("Fragment error: ", 0), 0u) << messages[0];
  // The driver's wording varies, so only its presence is checked: at least three characters after
  // the prefix.
  EXPECT_GT(messages[0].size(), std::string("Fragment error: ").size() + 2);
}

}  // namespace
