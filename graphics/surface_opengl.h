#ifndef GRAPHICS_SURFACE_OPENGL_H_
#define GRAPHICS_SURFACE_OPENGL_H_

#include <memory>

#include "graphics/abstract_surface.h"

class GraphicsContextOpenGL;
class ShaderProgram;

// A surface of one to three OpenGL textures (planes); YUV formats draw through a fragment program
// when GLSL is available. Thread of the OpenGL context.
class SurfaceOpenGL : public AbstractSurface {
 public:
  explicit SurfaceOpenGL(GraphicsContextOpenGL* context);
  ~SurfaceOpenGL() override;

  bool CreateSurface(const SurfaceDescription& description) override;
  void upload(ImageDescriptor& image, int x, int y) override;
  void lockImage(ImageDescriptor& image) override;
  void unlockImage(ImageDescriptor& image) override;
  void bind() override;
  void unbind() override;
  TextureRect textureRect(float x, float y, float width, float height) override;

  // One plane texture.
  struct PlaneTexture {
    unsigned name = 0;
    unsigned target = 0;
    unsigned uploadFormat = 0;
    int width = 0;
    int height = 0;
  };

  int width() const;
  int height() const;
  int format() const;
  // Plane `index` (0..2), or null when absent.
  const PlaneTexture* plane(int index) const;
  const ShaderProgram* program() const;
  // Texture names of the planes, for reading pixels back.
  unsigned textureName(int plane) const;

 private:
  struct TextureSet;

  void allocateTextures(const SurfaceDescription& description);
  void uploadPlanes(ImageDescriptor& image, int x, int y);

  GraphicsContextOpenGL* gl_;
  std::unique_ptr<TextureSet> textures_;
};

#endif  // GRAPHICS_SURFACE_OPENGL_H_
