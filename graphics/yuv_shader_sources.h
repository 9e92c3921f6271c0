#ifndef GRAPHICS_YUV_SHADER_SOURCES_H_
#define GRAPHICS_YUV_SHADER_SOURCES_H_

// GLSL 110 fragment programs that turn YUV samples (BT.601, studio range) into RGB.
extern const char kPlanarYUVShader[];      // samplers texy, texu, texv
extern const char kSemiPlanarYUVShader[];  // samplers texy, texuv (U luminance, V alpha)
extern const char kPackedYUVShader[];      // sampler texy (B=U, G=Y0, R=V, A=Y1), vec2 stepxy

#endif  // GRAPHICS_YUV_SHADER_SOURCES_H_
