// Small helpers over the entry-point table for building GLSL programs.
#pragma once

#include <string>

namespace quorvex::core {

// Driver logs are cut to this many bytes.
inline constexpr int kGLInfoLogLimit = 1024;

// Compiles one shader of the given type (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER). Returns its name,
// or 0 with the driver's log in log (the failed shader object is deleted).
unsigned compileGLShader(unsigned type, const std::string& source, std::string& log);

// Links a program from two compiled shaders (which stay attached; the caller deletes them).
// Returns its name, or 0 with the driver's log in log (the failed program is deleted).
unsigned linkGLProgram(unsigned vertexShader, unsigned fragmentShader, std::string& log);

// The step at which buildGLProgram stopped.
enum class GLProgramFailure { None, Compile, Link };

// Compiles the vertex and fragment text and links them into a program; both shader objects are
// deleted either way. Returns the program, or 0 with the failed step in failure and the driver's
// log in log.
unsigned buildGLProgram(const std::string& vertexSource, const std::string& fragmentSource,
                        GLProgramFailure& failure, std::string& log);

// True when the registered PlatformGL resolves GL functions, i.e. a context is current here.
bool hasCurrentGLContext();

}  // namespace quorvex::core
