/*
 * Stores a surface as one to three OpenGL textures, one per plane, with a fragment program for the
 * YUV formats. CreateSurface checks the limits and allocates; pixels then arrive through upload,
 * or through lockImage and unlockImage, which pass them through mapped pixel buffers. bind puts
 * plane i on texture unit i and unbind undoes that, so the two must be paired around the draws.
 * Code here that binds textures directly afterwards tells the context to forget its cached
 * bindings.
 */
#include "graphics/surface_opengl.h"

#include <GL/glew.h>

#include "diagnostics/log_record.h"
#include "graphics/graphics_context_opengl.h"
#include "graphics/image_descriptor.h"
#include "graphics/shader_program.h"
#include "graphics/yuv_shader_sources.h"

// The OpenGL objects of one surface, made by the first CreateSurface call and reused by later
// ones. The size starts at 1 x 1, which keeps the divisions in textureRect defined before any
// allocation.
struct SurfaceOpenGL::TextureSet {
  void* context = nullptr;
  std::unique_ptr<PlaneTexture> planes[3];
  std::unique_ptr<ShaderProgram> program;
  unsigned target = GL_TEXTURE_2D;
  int width = 1;
  int height = 1;
  int format = kSurfaceInvalid;

  // Deletes OpenGL names, so the context must be current when a surface is destroyed.
  ~TextureSet() {
    for (auto& plane : planes) {
      if (plane)
        glDeleteTextures(1, &plane->name);
    }
  }
};

namespace {

bool HasMultitexturing() {
  // GLEW leaves these function pointers null when the driver lacks the extension.
  return glActiveTextureARB && glMultiTexCoord2fARB;
}

std::unique_ptr<SurfaceOpenGL::PlaneTexture> MakePlane(unsigned internalFormat,
                                                       unsigned uploadFormat,
                                                       int width,
                                                       int height) {
  auto plane = std::make_unique<SurfaceOpenGL::PlaneTexture>();
  plane->target = GL_TEXTURE_2D;
  plane->uploadFormat = uploadFormat;
  plane->width = width;
  plane->height = height;
  glGenTextures(1, &plane->name);
  glBindTexture(GL_TEXTURE_2D, plane->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The default minifying filter expects mipmaps; with only level 0 present the texture would
  // count as incomplete and not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // With linear filtering, repeating would blend texels of the opposite edge into the border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The null pointer reserves storage with undefined contents. It relies on no unpack buffer being
  // bound, since null would then mean offset 0 in that buffer.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, uploadFormat,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return plane;
}

}  // namespace

SurfaceOpenGL::SurfaceOpenGL(GraphicsContextOpenGL* context)
    : AbstractSurface(context), gl_(context) {}

SurfaceOpenGL::~SurfaceOpenGL() = default;

int SurfaceOpenGL::width() const {
  return textures_ ? textures_->width : 1;
}

int SurfaceOpenGL::height() const {
  return textures_ ? textures_->height : 1;
}

int SurfaceOpenGL::format() const {
  return textures_ ? textures_->format : kSurfaceInvalid;
}

const SurfaceOpenGL::PlaneTexture* SurfaceOpenGL::plane(int index) const {
  // The index is not checked; it must be 0 to 2.
  return textures_ ? textures_->planes[index].get() : nullptr;
}

const ShaderProgram* SurfaceOpenGL::program() const {
  return textures_ ? textures_->program.get() : nullptr;
}

unsigned SurfaceOpenGL::textureName(int index) const {
  const PlaneTexture* p = plane(index);
  return p ? p->name : 0;
}

bool SurfaceOpenGL::CreateSurface(const SurfaceDescription& description) {
  // Made before the checks below, so after a rejected first call the surface exists without planes
  // and reports 1 x 1 and kSurfaceInvalid. A rejected later call leaves the earlier textures in
  // place.
  if (!textures_) {
    textures_ = std::make_unique<TextureSet>();
    textures_->context = gl_->nativeContext();
  }
  const int format = description.format;
  if (!HasMultitexturing() && format != kSurfaceAlpha && format != kSurfaceRGBA &&
      format != kSurfaceBGRA) {
    LOG_ERROR("SurfaceOpenGL::CreateSurface")
        << "Multitexturing is required for such format: " << format;
    return false;
  }
  if (description.width > gl_->maxTextureSize() || description.height > gl_->maxTextureSize()) {
    LOG_ERROR("SurfaceOpenGL::CreateSurface") << "Texture size is over hw limit";
    return false;
  }
  allocateTextures(description);
  return true;
}

void SurfaceOpenGL::allocateTextures(const SurfaceDescription& d) {
  TextureSet& set = *textures_;
  // An unchanged description keeps the textures and their pixels.
  if (d.width == set.width && d.height == set.height && d.format == set.format)
    return;
  // The program depends on the format alone, so a mere resize avoids compiling it again.
  if (set.program && d.format != set.format)
    set.program.reset();
  set.format = d.format;
  set.width = d.width;
  set.height = d.height;
  if (!set.program && glUseProgramObjectARB) {
    if (d.format == kSurfaceYUV420SemiPlanar)
      set.program = std::make_unique<ShaderProgram>(d.format, kSemiPlanarYUVShader);
    else if (d.format == kSurfaceYUV420Planar)
      set.program = std::make_unique<ShaderProgram>(d.format, kPlanarYUVShader);
    else if (d.format == kSurfaceYUV422Packed)
      set.program = std::make_unique<ShaderProgram>(d.format, kPackedYUVShader);
  }
  // OpenGL may hand a deleted name out again, so a cached binding could match a new texture that
  // was never bound. Forgetting the bindings at the end prevents that.
  for (auto& plane : set.planes) {
    if (plane)
      glDeleteTextures(1, &plane->name);
    plane.reset();
  }
  const int w = d.width;
  const int h = d.height;
  switch (d.format) {
    case kSurfaceAlpha:
      set.planes[0] = MakePlane(GL_ALPHA, GL_ALPHA, w, h);
      break;
    case kSurfaceRGBA:
      set.planes[0] = MakePlane(GL_RGBA, GL_RGBA, w, h);
      break;
    case kSurfaceBGRA:
      // GL_BGRA is only the byte order of the uploads; the stored texture is the same as for RGBA.
      set.planes[0] = MakePlane(GL_RGBA, GL_BGRA, w, h);
      break;
    case kSurfaceYUV420SemiPlanar:
      set.planes[0] = MakePlane(GL_LUMINANCE, GL_LUMINANCE, w, h);
      // Each U, V byte pair becomes one texel, U as luminance and V as alpha. A 640 x 480 surface
      // gets a 320 x 240 plane here.
      set.planes[1] = MakePlane(GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, w >> 1, h >> 1);
      break;
    case kSurfaceYUV420Planar:
      set.planes[0] = MakePlane(GL_LUMINANCE, GL_LUMINANCE, w, h);
      set.planes[1] = MakePlane(GL_LUMINANCE, GL_LUMINANCE, w >> 1, h >> 1);
      set.planes[2] = MakePlane(GL_LUMINANCE, GL_LUMINANCE, w >> 1, h >> 1);
      break;
    case kSurfaceYUV422Packed:
      // One texel holds two pixels, so 640 pixels take 320 texels. Read as BGRA, the bytes U, Y0,
      // V, Y1 land in blue, green, red and alpha.
      set.planes[0] = MakePlane(GL_RGBA, GL_BGRA, w >> 1, h);
      break;
    default:
      break;
  }
  // MakePlane bound textures behind the cache's back.
  gl_->forgetTextureBindings();
}

void SurfaceOpenGL::uploadPlanes(ImageDescriptor& image, int x, int y) {
  if (!textures_)
    return;
  glEnable(textures_->target);
  for (int i = 0; i < 3; ++i) {
    const PlaneTexture* texture = textures_->planes[i].get();
    ImagePlane& plane = image.planes[i];
    // Skips planes the format does not use and planes with nothing marked valid.
    if (!texture || plane.validWidth == 0 || plane.validHeight == 0)
      continue;
    // With the buffer bound, plane.data is read as an offset into it instead of an address.
    if (plane.pixelBuffer)
      plane.pixelBuffer->bind();
    glBindTexture(texture->target, texture->name);
    // The default alignment of 4 would expect padded rows: 5 one-byte pixels would be taken as 8
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Source rows are taken to be packed at the valid width, not the full width. A valid width of
    // 640 with subsampling 2 means 320 texels per row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.validWidth / plane.subsamplingX);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    // Positions are given in full-image pixels: (10, 20) becomes (5, 10) in a plane halved both
    // ways.
    glTexSubImage2D(texture->target, 0, x / plane.subsamplingX, y / plane.subsamplingY,
                    plane.validWidth / plane.subsamplingX, plane.validHeight / plane.subsamplingY,
                    texture->uploadFormat, GL_UNSIGNED_BYTE, plane.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(texture->target, 0);
    if (plane.pixelBuffer)
      plane.pixelBuffer->unbind();
  }
  glDisable(textures_->target);
  // The uploads changed bindings behind the cache's back; make the next bind reach OpenGL.
  gl_->forgetTextureBindings();
}

void SurfaceOpenGL::upload(ImageDescriptor& image, int x, int y) {
  uploadPlanes(image, x, y);
}

void SurfaceOpenGL::lockImage(ImageDescriptor& image) {
  if (!textures_)
    return;
  // A descriptor that was never set up takes the surface's layout. kDescribeOnly leaves the valid
  // size at 0, so the caller has to set it before unlockImage or nothing is uploaded.
  if (image.planes[0].bytesPerPixel == 0)
    image.setup(textures_->format, textures_->width, textures_->height,
                ImageDescriptor::kDescribeOnly);
  for (ImagePlane& plane : image.planes) {
    if (plane.bytesPerPixel == 0)
      continue;
    // The buffer stays with the descriptor, so repeated locks reuse it.
    if (!plane.pixelBuffer) {
      plane.pixelBuffer = std::make_unique<PixelBufferObject>(
          gl_, static_cast<size_t>(plane.width) * plane.height * plane.bytesPerPixel);
    }
    plane.pixelBuffer->map();
    // Null if the driver could not map the buffer.
    plane.data = static_cast<uint8_t*>(plane.pixelBuffer->mappedData());
  }
}

void SurfaceOpenGL::unlockImage(ImageDescriptor& image) {
  for (ImagePlane& plane : image.planes) {
    if (plane.pixelBuffer) {
      // OpenGL cannot read from a buffer while it is mapped. Afterwards the null data pointer
      // stands for offset 0, the start of the buffer.
      plane.pixelBuffer->unmap();
      plane.data = nullptr;
    }
  }
  uploadPlanes(image, 0, 0);
}

void SurfaceOpenGL::bind() {
  if (!textures_)
    return;
  TextureSet& set = *textures_;
  ShaderProgram* program = set.program.get();
  // Comes first because the uniforms set below go to the program in use.
  if (program)
    program->use();
  static const char* const kSamplers[3][3] = {
      // planes 0, 1, 2 for formats 4, 5 and the others
      {"texy", "texuv", nullptr},
      {"texy", "texu", "texv"},
      {"texy", nullptr, nullptr},
  };
  const int row = set.format == kSurfaceYUV420SemiPlanar ? 0
                  : set.format == kSurfaceYUV420Planar   ? 1
                                                         : 2;
  for (int i = 0; i < 3; ++i) {
    const PlaneTexture* plane = set.planes[i].get();
    if (!plane)
      continue;
    // The sampler uniform receives the same number as the texture unit, which is how the shader
    // finds plane i. Without multitexturing the unit does not change, but CreateSurface then
    // admits only single-plane formats.
    gl_->activeTexture(i);
    glEnable(set.target);
    gl_->bindTexture(set.target, plane->name);
    if (program && kSamplers[row][i])
      program->setUniform(kSamplers[row][i], i);
    // The step is the size of one texel in texture coordinates: a 640 x 480 surface has a 320 x
    // 480 plane, giving 1/320 and 1/480.
    if (program && i == 0 && set.format == kSurfaceYUV422Packed)
      program->setUniform("stepxy", 1.0f / static_cast<float>(plane->width),
                          1.0f / static_cast<float>(plane->height));
  }
  // Leaves unit 0 selected, the one Clear draws with and unbindTexture is normally used on.
  gl_->activeTexture(0);
}

void SurfaceOpenGL::unbind() {
  if (!textures_)
    return;
  // Counting down ends on plane 0, so unit 0 is the active one afterwards.
  for (int i = 2; i >= 0; --i) {
    if (!textures_->planes[i])
      continue;
    gl_->activeTexture(i);
    gl_->bindTexture(textures_->target, 0);
    glDisable(textures_->target);
  }
  // Program 0 returns drawing to the fixed-function pipeline for surfaces without a program.
  if (textures_->program)
    glUseProgramObjectARB(0);
}

TextureRect SurfaceOpenGL::textureRect(float x, float y, float width, float height) {
  // Negative values mark that there is no texture to take coordinates from.
  if (!textures_ || !textures_->planes[0])
    return TextureRect{-1.0f, -1.0f, -1.0f, -1.0f};
  // Scales pixels to the 0 to 1 range: on a 512 x 512 page x = 128 gives 0.25 and a width of 64
  // gives 0.125. Being relative, the result also fits the smaller chroma planes.
  const float fx = static_cast<float>(1.0 / textures_->width);
  const float fy = static_cast<float>(1.0 / textures_->height);
  return TextureRect{x * fx, y * fy, width * fx, height * fy};
}
