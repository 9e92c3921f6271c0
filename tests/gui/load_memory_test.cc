/*
 * Feeds encoded images to loadMemory and checks the surface it returns, the messages it logs and
 * the number of texture uploads the context counted. Apart from the JPEG and the built-in atlases,
 * the input is encoded on the spot from a PngRecipe, so the expected texture can be worked out by
 * hand from the recipe's rows. Decoded images are read back from the GPU with ReadTexture and
 * compared byte for byte. Refused input must give null, and an upload count of zero shows that it
 * was turned down before any pixels were sent.
 */
#include "gui/load_memory.h"

#include <GL/glew.h>
#include <png.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/surface_opengl.h"
#include "gui/player_gui_constants.h"
#include "tests/graphics/gl_window_fixture.h"
#include "tests/gui/png_encoder.h"
#include "tests/support/log_capture.h"

namespace {

// A 4 x 4 JPEG (ImageMagick, quality 90, metadata stripped).
const std::vector<uint8_t> kJpeg = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
    0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
    0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d,
    0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f,
    0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x04,
    0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x04, 0x00, 0x04, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00,
    0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x07, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00,
    0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x24, 0x78, 0x03, 0xbf, 0xff, 0xd9};

// The texture of a loaded surface as it sits on the GPU: width x height pixels of `bytes` each.
std::vector<uint8_t> ReadTexture(AbstractSurface* surface, GLenum format, int bytes) {
  // The cast is unchecked: the surface must come from an OpenGL context, as those of the fixture's
  // context_ do.
  auto* gl = static_cast<SurfaceOpenGL*>(surface);
  // `bytes` has to match `format`, 4 for GL_RGBA and 1 for GL_ALPHA, because glGetTexImage is not
  // told how large the buffer is. A 3 x 1 RGBA image needs 12 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(gl->width()) * gl->height() * bytes);
  glBindTexture(GL_TEXTURE_2D, gl->textureName(0));
  // With OpenGL's default alignment of 4, each row would start on a multiple of four bytes. The 2
  // x 2 alpha texture would then take 4 + 2 = 6 bytes and overrun its 4-byte buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// Adds nothing to the window fixture; it gives the single tests here a suite name of their own,
// apart from the parameterized suite below.
class LoadMemoryTest : public GLWindowTest {};

// Not a PNG at all: no surface and nothing logged.
TEST_F(LoadMemoryTest, BytesThatAreNotAPngGiveNullSilently) {
  // A valid image, needed only for its first bytes. The PNG signature is eight bytes long, so the
  // seven taken below match it as far as they go and still fall one short.
  const std::vector<uint8_t> png =
      EncodePng(PngRecipe{1, 1, PNG_COLOR_TYPE_GRAY, 8, {0x80}, {}, {}});
  ASSERT_FALSE(png.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {.name = "seven bytes of a PNG signature",
       .bytes = std::vector<uint8_t>(png.begin(), png.begin() + 7)},
      {.name = "a JPEG", .bytes = kJpeg},
      {.name = "nothing", .bytes = {}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that a message is reported under the case that caused it.
    LogCapture log;
    EXPECT_EQ(loadMemory(context_.get(), c.bytes.data(), c.bytes.size()), nullptr) << c.name;
    EXPECT_EQ(log.take(), std::vector<std::string>()) << c.name;
  }
  // Checked once after the loop, so it covers all the cases together.
  EXPECT_EQ(context_->uploads, 0);
}

// One image and the texture it must turn into. Width and height are not repeated, since the test
// takes the expected size from the recipe.
struct DecodeCase {
  const char* name;
  PngRecipe recipe;
  // Also decides how the test reads the texture back: four bytes per pixel for kSurfaceRGBA,
  // otherwise one.
  int format;
  // What the texture holds, row by row: RGBA for the RGBA format, one byte for the alpha one.
  std::vector<uint8_t> texture;
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class LoadMemoryDecodeTest : public GLWindowTest,
                             public ::testing::WithParamInterface<DecodeCase> {};

// Follows one recipe through encoding, decoding and upload. The two pointer assertions come first
// because the steps after them use the results, and the exact upload count of 1 also catches an
// image that is sent twice.
TEST_P(LoadMemoryDecodeTest, UploadsTheExpandedPixels) {
  const DecodeCase& c = GetParam();
  const std::vector<uint8_t> png = EncodePng(c.recipe);
  ASSERT_FALSE(png.empty());
  LogCapture log;
  std::unique_ptr<AbstractSurface> surface = loadMemory(context_.get(), png.data(), png.size());
  ASSERT_NE(surface, nullptr);
  auto* gl = static_cast<SurfaceOpenGL*>(surface.get());
  EXPECT_EQ(gl->width(), c.recipe.width);
  EXPECT_EQ(gl->height(), c.recipe.height);
  EXPECT_EQ(gl->format(), c.format);
  EXPECT_EQ(context_->uploads, 1);
  if (c.format == kSurfaceRGBA)
    EXPECT_EQ(ReadTexture(surface.get(), GL_RGBA, 4), c.texture);
  else
    EXPECT_EQ(ReadTexture(surface.get(), GL_ALPHA, 1), c.texture);
  // A successful load must be silent, so even a warning logged while decoding fails the case.
  EXPECT_EQ(log.take(), std::vector<std::string>());
}

// The rows are the bytes given to the encoder, the texture those expected on the GPU. In "palette"
// the indices 2, 0, 1 pick the blue, red and green entries in that order. In "palette_trns" the
// single transparency value covers entry 0 only, so entry 1 stays opaque. In "grey4" the byte 0x0f
// holds two samples, 0 and 15, and 15 of 15 widens to 255. Case names become test names, so they
// may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds,
    LoadMemoryDecodeTest,
    ::testing::Values(
        DecodeCase{.name = "rgba",
                   .recipe = {.width = 3,
                              .height = 1,
                              .colorType = PNG_COLOR_TYPE_RGB_ALPHA,
                              .bitDepth = 8,
                              .rows = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255},
                              .palette = {},
                              .transparency = {}},
                   .format = kSurfaceRGBA,
                   .texture = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
        // RGB and palette images gain an opaque alpha.
        DecodeCase{.name = "rgb",
                   .recipe = {.width = 2,
                              .height = 2,
                              .colorType = PNG_COLOR_TYPE_RGB,
                              .bitDepth = 8,
                              .rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                              .palette = {},
                              .transparency = {}},
                   .format = kSurfaceRGBA,
                   .texture = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        DecodeCase{.name = "palette",
                   .recipe = {.width = 3,
                              .height = 1,
                              .colorType = PNG_COLOR_TYPE_PALETTE,
                              .bitDepth = 8,
                              .rows = {2, 0, 1},
                              .palette = {200, 0, 0, 0, 200, 0, 0, 0, 200},
                              .transparency = {}},
                   .format = kSurfaceRGBA,
                   .texture = {0, 0, 200, 255, 200, 0, 0, 255, 0, 200, 0, 255}},
        // A palette with transparency keeps it.
        DecodeCase{.name = "palette_trns",
                   .recipe = {.width = 2,
                              .height = 1,
                              .colorType = PNG_COLOR_TYPE_PALETTE,
                              .bitDepth = 8,
                              .rows = {0, 1},
                              .palette = {255, 255, 255, 9, 9, 9},
                              .transparency = {0}},
                   .format = kSurfaceRGBA,
                   .texture = {255, 255, 255, 0, 9, 9, 9, 255}},
        // 16-bit samples keep their high byte.
        DecodeCase{.name = "rgba16",
                   .recipe = {.width = 1,
                              .height = 1,
                              .colorType = PNG_COLOR_TYPE_RGB_ALPHA,
                              .bitDepth = 16,
                              .rows = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff},
                              .palette = {},
                              .transparency = {}},
                   .format = kSurfaceRGBA,
                   .texture = {0x12, 0x56, 0x9a, 0xff}},
        // Grey becomes the one-byte format; samples under 8 bits are widened.
        DecodeCase{.name = "grey",
                   .recipe = {.width = 2,
                              .height = 2,
                              .colorType = PNG_COLOR_TYPE_GRAY,
                              .bitDepth = 8,
                              .rows = {0, 64, 128, 255},
                              .palette = {},
                              .transparency = {}},
                   .format = kSurfaceAlpha,
                   .texture = {0, 64, 128, 255}},
        DecodeCase{.name = "grey4",
                   .recipe = {.width = 2,
                              .height = 1,
                              .colorType = PNG_COLOR_TYPE_GRAY,
                              .bitDepth = 4,
                              .rows = {0x0f},
                              .palette = {},
                              .transparency = {}},
                   .format = kSurfaceAlpha,
                   .texture = {0x00, 0xff}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadMemoryTest, GreyWithAlphaIsAnUnknownPlaneFormat) {
  // One pixel of two bytes, grey 100 and alpha 200. It fits neither texture format used above: one
  // byte would lose the alpha, and the grey is not expanded to RGBA.
  const std::vector<uint8_t> png =
      EncodePng(PngRecipe{1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 200}, {}, {}});
  ASSERT_FALSE(png.empty());
  LogCapture log;
  EXPECT_EQ(loadMemory(context_.get(), png.data(), png.size()), nullptr);
  // Compares the whole list, so a second message from loadMemory would fail the test as well.
  EXPECT_EQ(log.messagesOf("loadMemory"), std::vector<std::string>{"unknown plane format"});
  EXPECT_EQ(context_->uploads, 0);
}

// A PNG cut inside its pixel data starts like a PNG: libpng gives up, and the reason is logged.
TEST_F(LoadMemoryTest, TruncatedPngGivesNullAndALoggedReason) {
  std::vector<uint8_t> png =
      EncodePng(PngRecipe{8, 8, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(64, 7), {}, {}});
  // Makes sure the cut leaves the start intact. The signature and the header chunk take 8 + 25 =
  // 33 bytes, and more than 60 less 20 leaves at least 41, so decoding gets past the header before
  // the data runs out.
  ASSERT_GT(png.size(), 60u);
  // The closing IEND chunk is 12 bytes, so dropping 20 also takes the last 8 bytes of the chunk
  // before it.
  png.resize(png.size() - 20);
  LogCapture log;
  EXPECT_EQ(loadMemory(context_.get(), png.data(), png.size()), nullptr);
  const std::vector<std::string> messages = log.messagesOf("loadMemory");
  ASSERT_EQ(messages.size(), 1u);
  // A prefix test: rfind with position 0 can match only at the start. The text after the prefix is
  // left open, since its wording may differ between libpng versions.
  EXPECT_EQ(messages[0].rfind("PNG decoding failed: ", 0), 0u) << messages[0];
  EXPECT_EQ(context_->uploads, 0);
}

// A valid PNG but no surface to put it in: a context whose OpenGL is not started yet makes none.
TEST_F(LoadMemoryTest, ContextWithoutOpenGLGivesNull) {
  const std::vector<uint8_t> png =
      EncodePng(PngRecipe{1, 1, PNG_COLOR_TYPE_GRAY, 8, {0x80}, {}, {}});
  ASSERT_FALSE(png.empty());
  // A second context object on the fixture's window, on which initRenderer is never called. The
  // image is valid, so the null has to come from the missing surface and not from the decoder.
  GraphicsContextOpenGLGLFW notStarted(window_);
  EXPECT_EQ(loadMemory(&notStarted, png.data(), png.size()), nullptr);
}

// A valid PNG the GPU cannot hold: the surface cannot be made, so there is none.
TEST_F(LoadMemoryTest, ImageOverTheTextureLimitGivesNull) {
  // One pixel more than the driver reports, so the test works on any GPU: a limit of 16384 gives a
  // width of 16385. A single row of one-byte pixels keeps the image small all the same.
  const int width = context_->maxTextureSize() + 1;
  const std::vector<uint8_t> png = EncodePng(
      PngRecipe{width, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(width, 1), {}, {}});
  ASSERT_FALSE(png.empty());
  LogCapture log;
  EXPECT_EQ(loadMemory(context_.get(), png.data(), png.size()), nullptr);
  // The message is looked up under the surface's own function, not under loadMemory, which shows
  // that decoding got as far as creating the surface.
  EXPECT_EQ(log.messagesOf("SurfaceOpenGL::CreateSurface"),
            std::vector<std::string>{"Texture size is over hw limit"});
  EXPECT_EQ(context_->uploads, 0);
}

TEST_F(LoadMemoryTest, BuiltInAtlasesLoadAsRgba) {
  // Both atlases are square, so one number serves for width and height. Code that draws from them
  // addresses pieces by fixed pixel positions, so an atlas of another size would shift or cut off
  // what is drawn.
  const std::pair<const char*, int> atlases[] = {{"controls", 512}, {"updater", 1024}};
  for (const auto& [name, size] : atlases) {
    const ImageBlob blob = PlayerGUIConstants::getSurface(name);
    std::unique_ptr<AbstractSurface> surface = loadMemory(context_.get(), blob.data, blob.length);
    // Ends the whole test, not just this round, because the checks below dereference the surface;
    // an atlas later in the list is then not tried.
    ASSERT_NE(surface, nullptr) << name;
    auto* gl = static_cast<SurfaceOpenGL*>(surface.get());
    EXPECT_EQ(gl->width(), size) << name;
    EXPECT_EQ(gl->height(), size) << name;
    EXPECT_EQ(gl->format(), kSurfaceRGBA) << name;
  }
}

}  // namespace
