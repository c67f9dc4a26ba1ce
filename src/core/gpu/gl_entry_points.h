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
    X(BindTexture, PFNGLBINDTEXTUREPROC)                              \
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
    X(Viewport, PFNGLVIEWPORTPROC)                                    \
    X(DrawArrays, PFNGLDRAWARRAYSPROC)                                \
    X(DrawElements, PFNGLDRAWELEMENTSPROC)                            \
    X(GenTextures, PFNGLGENTEXTURESPROC)                              \
    X(DeleteTextures, PFNGLDELETETEXTURESPROC)                        \
    X(TexImage2D, PFNGLTEXIMAGE2DPROC)                                \
    X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                          \
    X(TexParameteri, PFNGLTEXPARAMETERIPROC)                          \
    X(GetError, PFNGLGETERRORPROC)                                    \
    X(GetString, PFNGLGETSTRINGPROC)                                  \
    X(PixelStorei, PFNGLPIXELSTOREIPROC)                              \
    X(DrawBuffers, PFNGLDRAWBUFFERSPROC)                              \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)        \
    X(GetTexImage, PFNGLGETTEXIMAGEPROC)                              \
    X(FenceSync, PFNGLFENCESYNCPROC)                                  \
    X(DeleteSync, PFNGLDELETESYNCPROC)                                \
    X(ClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                        \
    X(ReadPixels, PFNGLREADPIXELSPROC)                                \
    X(ReadBuffer, PFNGLREADBUFFERPROC)                                \
    X(ColorMask, PFNGLCOLORMASKPROC)

// State and flush calls of OpenGL 1.0. They are fetched the same way, so the core never links a
// GL library, but they are kept apart from the table above.
#define QUORVEX_GL_STATE_ENTRY_POINTS(X)  \
    X(Finish, PFNGLFINISHPROC)            \
    X(Flush, PFNGLFLUSHPROC)              \
    X(Clear, PFNGLCLEARPROC)              \
    X(ClearColor, PFNGLCLEARCOLORPROC)    \
    X(Enable, PFNGLENABLEPROC)            \
    X(Disable, PFNGLDISABLEPROC)          \
    X(IsEnabled, PFNGLISENABLEDPROC)      \
    X(GetIntegerv, PFNGLGETINTEGERVPROC)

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
