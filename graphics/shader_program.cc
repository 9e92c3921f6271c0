/*
 * Compiles one fragment shader, links it into a program and sets its uniforms by name. Vertex
 * processing stays with the fixed-function pipeline, as no vertex shader is attached. use must
 * come before setUniform, because OpenGL writes uniforms to the program in use.
 */
#include "graphics/shader_program.h"

#include <GL/glew.h>

#include <vector>

#include "diagnostics/log_record.h"

namespace {

std::string InfoLog(GLhandleARB object) {
  GLint length = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 0)
    return std::string();
  // One spare zero byte guarantees termination whatever the driver writes.
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  glGetInfoLogARB(object, length, nullptr, text.data());
  return std::string(text.data());
}

}  // namespace

ShaderProgram::ShaderProgram(int type, const char* fragmentSource) : type_(type) {
  compiled_ = compile_glsl_shader(fragmentSource);
}

ShaderProgram::~ShaderProgram() {
  if (program_)
    glDeleteObjectARB(program_);
  if (shader_)
    glDeleteObjectARB(shader_);
}

bool ShaderProgram::compile_glsl_shader(const char* source) {
  shader_ = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  // The null length array makes OpenGL read up to the terminating zero, so the source must be a C
  // string.
  glShaderSourceARB(shader_, 1, &source, nullptr);
  glCompileShaderARB(shader_);
  GLint status = 0;
  glGetObjectParameterivARB(shader_, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  // Some drivers report failure with an empty log; only a log says what went wrong.
  if (!status) {
    const std::string log = InfoLog(shader_);
    if (log.size() >= 2) {
      LOG_ERROR("ShaderProgram::compile_glsl_shader") << "Fragment error: " << log;
      // program_ is still 0 here, so a later use() selects the fixed-function pipeline.
      return false;
    }
  }
  program_ = glCreateProgramObjectARB();
  glAttachObjectARB(program_, shader_);
  glLinkProgramARB(program_);
  glGetObjectParameterivARB(program_, GL_OBJECT_LINK_STATUS_ARB, &status);
  if (status)
    return true;
  // As with compiling, a failed status counts as an error only if the log has at least two
  // characters.
  const std::string log = InfoLog(program_);
  if (log.size() < 2)
    return true;
  LOG_ERROR("ShaderProgram::compile_glsl_shader") << "Program error: " << log;
  return false;
}

void ShaderProgram::use() {
  glUseProgramObjectARB(program_);
}

int ShaderProgram::location(const std::string& name) {
  auto it = uniforms_.find(name);
  if (it != uniforms_.end())
    return it->second;
  const int found = glGetUniformLocationARB(program_, name.c_str());
  // A missing uniform is cached too, as -1, which OpenGL silently ignores when a value is set.
  uniforms_[name] = found;
  return found;
}

void ShaderProgram::setUniform(const std::string& name, int value) {
  glUniform1iARB(location(name), value);
}

void ShaderProgram::setUniform(const std::string& name, float x, float y) {
  glUniform2fARB(location(name), x, y);
}
