/*
 * Looks up ten GL functions by name through the Qt context current on the calling thread and
 * stores their addresses in the core's shared slots. Core code that calls through those slots
 * depends on this having run first with a context current.
 */
#include "app/platform/preview_gl_entry_points.h"

#include <QOpenGLContext>

#include "core/gpu/gl_entry_points.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

void InitializeCoreGLEntrypointsForCurrentContext() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) {
        Logger::log(Logger::Warning,
                    "InitializeCoreGLEntrypointsForCurrentContext: no current GL context");
        return;
    }
    using namespace quorvex::core;
    GLEntryPointSlot* const entries[] = {
        &QV_glGenQueries,      &QV_glDeleteQueries,     &QV_glBeginQuery,
        &QV_glEndQuery,        &QV_glGetQueryObjectuiv, &QV_glGetQueryObjectui64v,
        &QV_glGenFramebuffers, &QV_glDeleteFramebuffers, &QV_glBindFramebuffer,
        &QV_glFramebufferTexture2D};
    for (GLEntryPointSlot* slot : entries) {
        // The slot carries the name it is looked up by, so the table above needs no strings. A
        // failed lookup stores null over whatever the slot held before.
        slot->store(reinterpret_cast<void*>(context->getProcAddress(slot->name())));
    }
    // Missing functions only cause a warning; the addresses that were found stay stored.
    if (!QV_glGenQueries || !QV_glDeleteQueries || !QV_glBeginQuery || !QV_glEndQuery) {
        Logger::log(Logger::Warning, "Some timer query entrypoints are missing after initialization");
    }
    if (!QV_glGenFramebuffers || !QV_glBindFramebuffer || !QV_glFramebufferTexture2D) {
        Logger::log(Logger::Warning, "Some framebuffer entrypoints are missing after initialization");
    }
}

}  // namespace quorvex::app::ui
