#ifndef GRAPHICS_SHADER_PROGRAM_H_
#define GRAPHICS_SHADER_PROGRAM_H_

#include <map>
#include <string>

// A GLSL program of one fragment shader serving one surface format. Compiled at construction; a
// failed compile or link is logged with the driver's info log and the program is kept anyway.
// Thread of the OpenGL context.
class ShaderProgram {
 public:
  ShaderProgram(int type, const char* fragmentSource);
  ~ShaderProgram();

  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void use();
  void setUniform(const std::string& name, int value);
  void setUniform(const std::string& name, float x, float y);

  int type() const { return type_; }
  bool compiled() const { return compiled_; }

 private:
  bool compile_glsl_shader(const char* source);
  int location(const std::string& name);

  int type_;
  unsigned shader_ = 0;
  unsigned program_ = 0;
  std::map<std::string, int> uniforms_;
  bool compiled_ = false;
};

#endif  // GRAPHICS_SHADER_PROGRAM_H_
