/*
 * GLSL fragment programs that sample YUV planes and output opaque RGB, sharing one conversion
 * step.
 */
#include "graphics/yuv_shader_sources.h"

// Expects a vec3 `yuv` in scope. GLSL matrices are given by column, so red is 1.164 y + 1.596 v.
#define YUV_TO_RGB                                                                  \
  "  yuv -= vec3(0.0625, 0.5, 0.5);\n"                                              \
  "  mat3 m = mat3(1.164, 1.164, 1.164, 0.0, -0.391, 2.018, 1.596, -0.813, 0.0);\n" \
  "  gl_FragColor = vec4(m * yuv, 1.0);\n"

const char kPlanarYUVShader[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform sampler2D texu;\n"
    "uniform sampler2D texv;\n"
    "void main() {\n"
    "  vec2 st = gl_TexCoord[0].st;\n"
    "  vec3 yuv = vec3(texture2D(texy, st).r, texture2D(texu, st).r, texture2D(texv, "
    "st).r);\n" YUV_TO_RGB "}\n";

// U is read from red and V from alpha, as a two-byte luminance-alpha texture delivers them.
const char kSemiPlanarYUVShader[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform sampler2D texuv;\n"
    "void main() {\n"
    "  vec2 st = gl_TexCoord[0].st;\n"
    "  vec4 uv = texture2D(texuv, st);\n"
    "  vec3 yuv = vec3(texture2D(texy, st).r, uv.r, uv.a);\n" YUV_TO_RGB "}\n";

// One texel holds two pixels: luma in g and a, chroma in b and r. stepxy.x is one texel's width; f
// is the position within it, and p1 and p2 sample the centres of this texel and the next.
const char kPackedYUVShader[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform vec2 stepxy;\n"
    "void main() {\n"
    "  vec2 st = gl_TexCoord[0].st;\n"
    "  float f = fract(st.s / stepxy.x);\n"
    "  vec4 p1 = texture2D(texy, vec2(st.s + (0.5 - f) * stepxy.x, st.t));\n"
    "  vec4 p2 = texture2D(texy, vec2(st.s + (1.5 - f) * stepxy.x, st.t));\n"
    "  float ly = mix(p1.g, p1.a, 2.0 * f);\n"
    "  float ry = mix(p1.a, p2.g, 2.0 * f - 1.0);\n"
    "  float y = mix(ly, ry, f);\n"
    "  vec2 uv = mix(p1.br, p2.br, f);\n"
    "  vec3 yuv = vec3(y, uv);\n" YUV_TO_RGB "}\n";
