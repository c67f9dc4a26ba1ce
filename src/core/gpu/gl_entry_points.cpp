/*
 * Defines the OpenGL entry point slots and fills them by name from the registered platform. The
 * same macro lists produce the slots and the tables of their addresses, so InitGLFunctions() can
 * fill them in a loop.
 */
#include "core/gpu/gl_entry_points.h"

#include <array>

#include "core/interfaces/platform_gl.h"

namespace quorvex::core {

// For GenBuffers this defines QV_glGenBuffers, holding the name "glGenBuffers".
#define QUORVEX_DEFINE_GL_ENTRY_POINT(name, type) \
    constinit GLEntryPoint<type> QV_gl##name{"gl" #name};
QUORVEX_GL_ENTRY_POINTS(QUORVEX_DEFINE_GL_ENTRY_POINT)
QUORVEX_GL_STATE_ENTRY_POINTS(QUORVEX_DEFINE_GL_ENTRY_POINT)
#undef QUORVEX_DEFINE_GL_ENTRY_POINT

namespace {

#define QUORVEX_GL_SLOT_ADDRESS(name, type) &QV_gl##name,
// kGLEntryPointCount must match the list: a smaller value does not compile, and a larger one
// leaves null pointers that InitGLFunctions() would dereference.
constinit const std::array<GLEntryPointSlot*, kGLEntryPointCount> kTable = {
    QUORVEX_GL_ENTRY_POINTS(QUORVEX_GL_SLOT_ADDRESS)};
constinit const std::array<GLEntryPointSlot*, 9> kStateTable = {
    QUORVEX_GL_STATE_ENTRY_POINTS(QUORVEX_GL_SLOT_ADDRESS)};
#undef QUORVEX_GL_SLOT_ADDRESS

}  // namespace

std::span<GLEntryPointSlot* const> glEntryPointTable() { return kTable; }

std::span<GLEntryPointSlot* const> glStateEntryPointTable() { return kStateTable; }

void InitGLFunctions() {
    const std::shared_ptr<PlatformGL> platform = GetPlatformGL();
    if (!platform) return;
    for (GLEntryPointSlot* slot : kTable) slot->store(platform->getProcAddress(slot->name()));
    for (GLEntryPointSlot* slot : kStateTable) slot->store(platform->getProcAddress(slot->name()));
}

}  // namespace quorvex::core
