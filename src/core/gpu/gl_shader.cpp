/*
 * Builds GLSL programs in stages: two shaders are compiled, linked, and then dropped, with the
 * driver's log read back wherever a stage fails. Every stage reports failure as name 0 and clears
 * the log on entry, so the log describes the last stage that ran. Calls act on the context current
 * on the calling thread.
 */
#include "core/gpu/gl_shader.h"

#include <vector>

#include "core/gpu/gl_entry_points.h"
#include "core/interfaces/platform_gl.h"

namespace quorvex::core {

namespace {

std::string infoLog(bool program, GLuint name) {
    // One byte more than the driver may write, so the clamped length below stays inside the
    // buffer.
    std::vector<char> buffer(kGLInfoLogLimit + 1, '\0');
    GLsizei length = 0;
    if (program) {
        QV_glGetProgramInfoLog(name, kGLInfoLogLimit, &length, buffer.data());
    } else {
        QV_glGetShaderInfoLog(name, kGLInfoLogLimit, &length, buffer.data());
    }
    if (length < 0) length = 0;
    if (length > kGLInfoLogLimit) length = kGLInfoLogLimit;
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

unsigned compileGLShader(unsigned type, const std::string& source, std::string& log) {
    log.clear();
    const GLuint shader = QV_glCreateShader(type);
    if (shader == 0) {
        log = "glCreateShader failed";
        return 0;
    }
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    QV_glShaderSource(shader, 1, &text, &length);
    QV_glCompileShader(shader);
    // Starts as failure, so a query that writes nothing is not taken for success.
    GLint status = GL_FALSE;
    QV_glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // The log belongs to the shader object, so it must be read before the delete.
        log = infoLog(false, shader);
        QV_glDeleteShader(shader);
        return 0;
    }
    return shader;
}

unsigned linkGLProgram(unsigned vertexShader, unsigned fragmentShader, std::string& log) {
    log.clear();
    const GLuint program = QV_glCreateProgram();
    if (program == 0) {
        log = "glCreateProgram failed";
        return 0;
    }
    QV_glAttachShader(program, vertexShader);
    QV_glAttachShader(program, fragmentShader);
    QV_glLinkProgram(program);
    GLint status = GL_FALSE;
    QV_glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        log = infoLog(true, program);
        QV_glDeleteProgram(program);
        return 0;
    }
    return program;
}

unsigned buildGLProgram(const std::string& vertexSource, const std::string& fragmentSource,
                        GLProgramFailure& failure, std::string& log) {
    failure = GLProgramFailure::None;
    const unsigned vertex = compileGLShader(GL_VERTEX_SHADER, vertexSource, log);
    // Stopping here keeps the vertex log; compiling the fragment shader would clear it.
    if (vertex == 0) {
        failure = GLProgramFailure::Compile;
        return 0;
    }
    const unsigned fragment = compileGLShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (fragment == 0) {
        failure = GLProgramFailure::Compile;
        QV_glDeleteShader(vertex);
        return 0;
    }
    const unsigned program = linkGLProgram(vertex, fragment, log);
    // The program still has both shaders attached, so GL only marks them for deletion and frees
    // them with the program.
    QV_glDeleteShader(vertex);
    QV_glDeleteShader(fragment);
    if (program == 0) failure = GLProgramFailure::Link;
    return program;
}

bool hasCurrentGLContext() {
    // A platform set for this thread by ThreadPlatformGLScope is asked before the registered one.
    const std::shared_ptr<PlatformGL> platform = GetPlatformGL();
    return platform && platform->getProcAddress("glGetString") != nullptr;
}

}  // namespace quorvex::core
