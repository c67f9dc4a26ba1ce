// The process-wide table of OpenGL entry points used by the core's GPU code. The core links no GL
// loader: every function is fetched by name from the registered PlatformGL for the current
// context. Each entry is one pointer-sized atomic, so the table may be refilled from any GL
// thread while others read it (all writers store the same addresses).
#pragma once

#include <GL/glcorearb.h>

#include <atomic>
#include <cstddef>
#include <span>
#include <utility>

namespace quorvex::core {

// OpenGL 1.0/1.1 pointer types of our own: <GL/gl.h> (which Qt includes) hides the ones of
// <GL/glcorearb.h> when it comes first.
namespace gl_types {
using BindTexture = void(APIENTRYP)(GLenum target, GLuint texture);
using DrawArrays = void(APIENTRYP)(GLenum mode, GLint first, GLsizei count);
using DrawElements = void(APIENTRYP)(GLenum mode, GLsizei count, GLenum type, const void* indices);
using GenTextures = void(APIENTRYP)(GLsizei n, GLuint* textures);
using DeleteTextures = void(APIENTRYP)(GLsizei n, const GLuint* textures);
using TexImage2D = void(APIENTRYP)(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
using TexSubImage2D = void(APIENTRYP)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);
using TexParameteri = void(APIENTRYP)(GLenum target, GLenum pname, GLint param);
using GetError = GLenum(APIENTRYP)(void);
using GetString = const GLubyte*(APIENTRYP)(GLenum name);
using PixelStorei = void(APIENTRYP)(GLenum pname, GLint param);
using Viewport = void(APIENTRYP)(GLint x, GLint y, GLsizei width, GLsizei height);
using GetTexImage = void(APIENTRYP)(GLenum target, GLint level, GLenum format, GLenum type, void* pixels);
using ReadPixels = void(APIENTRYP)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
using ReadBuffer = void(APIENTRYP)(GLenum src);
using ColorMask = void(APIENTRYP)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
using Finish = void(APIENTRYP)(void);
using Flush = void(APIENTRYP)(void);
using Clear = void(APIENTRYP)(GLbitfield mask);
using ClearColor = void(APIENTRYP)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
using Enable = void(APIENTRYP)(GLenum cap);
using Disable = void(APIENTRYP)(GLenum cap);
using IsEnabled = GLboolean(APIENTRYP)(GLenum cap);
using GetIntegerv = void(APIENTRYP)(GLenum pname, GLint* data);
using Scissor = void(APIENTRYP)(GLint x, GLint y, GLsizei width, GLsizei height);
}  // namespace gl_types

// One named slot of the table; null until filled.
class GLEntryPointSlot {
public:
    explicit constexpr GLEntryPointSlot(const char* name) : name_(name) {}
    GLEntryPointSlot(const GLEntryPointSlot&) = delete;
    GLEntryPointSlot& operator=(const GLEntryPointSlot&) = delete;

    const char* name() const { return name_; }
    void* address() const { return address_.load(std::memory_order_relaxed); }
    void store(void* address) { address_.store(address, std::memory_order_relaxed); }
    explicit operator bool() const { return address() != nullptr; }

private:
    const char* name_;
    std::atomic<void*> address_{nullptr};
};

// A slot that can be called like the GL function it holds (the caller checks for null where the
// function is optional).
template <typename Fn>
class GLEntryPoint : public GLEntryPointSlot {
public:
    using GLEntryPointSlot::GLEntryPointSlot;

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        return reinterpret_cast<Fn>(address())(std::forward<Args>(args)...);
    }
};

// The table, in fill order: X(name without "gl", pointer type).
#define QUORVEX_GL_ENTRY_POINTS(X)                                    \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                                \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                          \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                                \
    X(BufferData, PFNGLBUFFERDATAPROC)                                \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                          \
    X(MapBufferRange, PFNGLMAPBUFFERRANGEPROC)                        \
    X(UnmapBuffer, PFNGLUNMAPBUFFERPROC)                              \
    X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                      \
    X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                \
    X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                      \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)      \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)              \
    X(CreateShader, PFNGLCREATESHADERPROC)                            \
    X(ShaderSource, PFNGLSHADERSOURCEPROC)                            \
    X(CompileShader, PFNGLCOMPILESHADERPROC)                          \
    X(GetShaderiv, PFNGLGETSHADERIVPROC)                              \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                    \
    X(DeleteShader, PFNGLDELETESHADERPROC)                            \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC)                          \
    X(AttachShader, PFNGLATTACHSHADERPROC)                            \
    X(LinkProgram, PFNGLLINKPROGRAMPROC)                              \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                            \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                  \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                          \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                                \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                                  \
    X(Uniform1f, PFNGLUNIFORM1FPROC)                                  \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC)                                \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC)                                \
    X(Uniform4iv, PFNGLUNIFORM4IVPROC)                                \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                    \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                          \
    X(BindTexture, gl_types::BindTexture)                              \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                      \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                      \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)            \
    X(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                      \
    X(GenQueries, PFNGLGENQUERIESPROC)                                \
    X(DeleteQueries, PFNGLDELETEQUERIESPROC)                          \
    X(BeginQuery, PFNGLBEGINQUERYPROC)                                \
    X(EndQuery, PFNGLENDQUERYPROC)                                    \
    X(GetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC)                  \
    X(GetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC)              \
    X(BindImageTexture, PFNGLBINDIMAGETEXTUREPROC)                    \
    X(DispatchCompute, PFNGLDISPATCHCOMPUTEPROC)                      \
    X(MemoryBarrier, PFNGLMEMORYBARRIERPROC)                          \
    X(BufferStorage, PFNGLBUFFERSTORAGEPROC)                          \
    X(Viewport, gl_types::Viewport)                                    \
    X(DrawArrays, gl_types::DrawArrays)                                \
    X(DrawElements, gl_types::DrawElements)                            \
    X(GenTextures, gl_types::GenTextures)                              \
    X(DeleteTextures, gl_types::DeleteTextures)                        \
    X(TexImage2D, gl_types::TexImage2D)                                \
    X(TexSubImage2D, gl_types::TexSubImage2D)                          \
    X(TexParameteri, gl_types::TexParameteri)                          \
    X(GetError, gl_types::GetError)                                    \
    X(GetString, gl_types::GetString)                                  \
    X(PixelStorei, gl_types::PixelStorei)                              \
    X(DrawBuffers, PFNGLDRAWBUFFERSPROC)                              \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)        \
    X(GetTexImage, gl_types::GetTexImage)                              \
    X(FenceSync, PFNGLFENCESYNCPROC)                                  \
    X(DeleteSync, PFNGLDELETESYNCPROC)                                \
    X(ClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                        \
    X(ReadPixels, gl_types::ReadPixels)                                \
    X(ReadBuffer, gl_types::ReadBuffer)                                \
    X(ColorMask, gl_types::ColorMask)

// State and flush calls of OpenGL 1.0. They are fetched the same way, so the core never links a
// GL library, but they are kept apart from the table above.
#define QUORVEX_GL_STATE_ENTRY_POINTS(X)  \
    X(Finish, gl_types::Finish)            \
    X(Flush, gl_types::Flush)              \
    X(Clear, gl_types::Clear)              \
    X(ClearColor, gl_types::ClearColor)    \
    X(Enable, gl_types::Enable)            \
    X(Disable, gl_types::Disable)          \
    X(IsEnabled, gl_types::IsEnabled)      \
    X(GetIntegerv, gl_types::GetIntegerv)  \
    X(Scissor, gl_types::Scissor)

#define QUORVEX_DECLARE_GL_ENTRY_POINT(name, type) extern GLEntryPoint<type> QV_gl##name;
QUORVEX_GL_ENTRY_POINTS(QUORVEX_DECLARE_GL_ENTRY_POINT)
QUORVEX_GL_STATE_ENTRY_POINTS(QUORVEX_DECLARE_GL_ENTRY_POINT)
#undef QUORVEX_DECLARE_GL_ENTRY_POINT

inline constexpr std::size_t kGLEntryPointCount = 69;

// The 69 slots of the table, in fill order.
std::span<GLEntryPointSlot* const> glEntryPointTable();
// The OpenGL 1.0 state and flush slots.
std::span<GLEntryPointSlot* const> glStateEntryPointTable();

// Fills every slot from the registered PlatformGL's getProcAddress, null results included.
// Without a registered platform the table is left untouched.
void InitGLFunctions();

}  // namespace quorvex::core
