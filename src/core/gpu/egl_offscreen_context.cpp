/*
 * Creates OpenGL contexts that need no window or surface, all on one EGL display shared across the
 * process. create() takes a share of that display, checks what it supports and builds the context;
 * makeCurrent() then binds it to the calling thread. The destructor undoes this in reverse,
 * destroying the context before giving up its share of the display. The display and its user count
 * change only under one mutex.
 */
#include "core/gpu/egl_offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <string>

#include "core/gpu/egl_platform_gl.h"

namespace quorvex::core {

namespace {

// One surfaceless display serves every context of the process. EGL does not count
// initialisations, so contexts share it through this count and the last one terminates it.
struct SharedDisplay {
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    // Contexts holding the display; display is valid only while this is above zero.
    int users = 0;
};

// The function-local static is constructed on first use, and the language makes that safe between
// threads.
SharedDisplay& sharedDisplay() {
    static SharedDisplay shared;
    return shared;
}

// Matches whole words in a space-separated list, since a plain substring search would accept a
// longer name that merely contains the wanted one. Searching for "EGL_A" in "EGL_AB EGL_A" rejects
// the first hit, which is followed by 'B', and accepts the second. A null list counts as empty;
// name must not be empty, or the loop would not advance.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The surfaceless display, initialised; EGL_NO_DISPLAY with a reason otherwise.
EGLDisplay acquireDisplay(std::string& error) {
    // The lock is held through initialisation, so two threads creating the first contexts cannot
    // both initialise the display. The failure paths leave users at zero, so a caller that gets
    // EGL_NO_DISPLAY has nothing to release.
    SharedDisplay& shared = sharedDisplay();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.users > 0) {
        ++shared.users;
        return shared.display;
    }
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is not available";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        error = "EGL: eglGetPlatformDisplayEXT is not available";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = "EGL: no surfaceless display";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
        error = "EGL: eglInitialize failed with error " + std::to_string(eglGetError());
        return EGL_NO_DISPLAY;
    }
    shared.display = display;
    shared.users = 1;
    return display;
}

void releaseDisplay() {
    SharedDisplay& shared = sharedDisplay();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.users <= 0) return;
    // With two contexts alive the first release takes the count from 2 to 1 and keeps the display;
    // the second reaches 0 and terminates it. A later acquireDisplay() then initialises it again.
    if (--shared.users == 0) {
        eglTerminate(shared.display);
        shared.display = EGL_NO_DISPLAY;
    }
}

}  // namespace

EglOffscreenContext::~EglOffscreenContext() {
    if (context_ != nullptr) {
        // Unbinding comes first, because EGL defers the destruction of a context that is still
        // current.
        if (isCurrent()) doneCurrent();
        eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
        context_ = nullptr;
    }
    if (displayAcquired_) releaseDisplay();
}

bool EglOffscreenContext::create() {
    if (context_ != nullptr) return true;
    std::string reason;
    // A failed create() keeps its share of the display, so a retry reuses it instead of counting
    // this object twice.
    EGLDisplay display = displayAcquired_ ? static_cast<EGLDisplay>(display_) : acquireDisplay(reason);
    if (display == EGL_NO_DISPLAY) {
        setError(reason);
        return false;
    }
    display_ = display;
    displayAcquired_ = true;

    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        setError("EGL: EGL_KHR_surfaceless_context is not supported");
        return false;
    }
    // eglCreateContext makes a context for the API bound on the calling thread, so this must
    // precede it.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        setError("EGL: desktop OpenGL is not supported");
        return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The call can succeed with no match, hence the separate check of the count. A context without
    // a configuration is then tried if the display allows it.
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE ||
        configCount < 1) {
        if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
            setError("EGL: no configuration renders desktop OpenGL");
            return false;
        }
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, kOffscreenGLMajorVersion,
        EGL_CONTEXT_MINOR_VERSION, kOffscreenGLMinorVersion,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        setError("EGL: no OpenGL 4.1 core context (error " + std::to_string(eglGetError()) + ")");
        return false;
    }
    context_ = context;
    return true;
}

bool EglOffscreenContext::makeCurrent() {
    if (context_ == nullptr) {
        setError("EGL: the context was not created");
        return false;
    }
    // The bound API is per thread; a context may be made current on a thread other than its
    // creator's.
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(context_)) != EGL_TRUE) {
        setError("EGL: eglMakeCurrent failed with error " + std::to_string(eglGetError()));
        return false;
    }
    return true;
}

void EglOffscreenContext::doneCurrent() {
    // Leaves another context alone if that is the one current on this thread.
    if (!isCurrent()) return;
    eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
}

// Answers for the calling thread only; a context current on another thread gives false here.
bool EglOffscreenContext::isCurrent() const {
    return context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

std::shared_ptr<PlatformGL> EglOffscreenContext::platformGL() const {
    return std::make_shared<EglPlatformGL>();
}

bool EglOffscreenContext::isAvailable() {
    // Runs the whole of create(), context included, and the probe gives everything back on leaving
    // the lambda. The result holds for the rest of the process, even if it was a failure.
    static const bool available = [] {
        EglOffscreenContext probe;
        return probe.create();
    }();
    return available;
}

}  // namespace quorvex::core
