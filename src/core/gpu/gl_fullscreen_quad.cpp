/*
 * Keeps a small vertex buffer and the vertex array describing it, for drawing a quad. create()
 * must come first; after that upload() can replace the vertices, and draw() expects bind() to have
 * been called. The GL calls need a current context with the entry points filled.
 */
#include "core/gpu/gl_fullscreen_quad.h"

#include "core/gpu/gl_entry_points.h"

namespace quorvex::core {

namespace {

// Two floats for attribute 0, then two for attribute 1: 16 bytes, so 96 bytes of data make 6
// vertices.
constexpr GLsizei kVertexStride = 4 * sizeof(float);

}  // namespace

void GLFullscreenQuad::create(Topology topology, const float* vertices, size_t bytes,
                              unsigned usage) {
    topology_ = topology;
    vertexCount_ = static_cast<int>(bytes / kVertexStride);
    // Existing names are reused, so calling create() again leaks nothing.
    if (vertexArray_ == 0) QV_glGenVertexArrays(1, &vertexArray_);
    if (buffer_ == 0) QV_glGenBuffers(1, &buffer_);
    QV_glBindVertexArray(vertexArray_);
    // glVertexAttribPointer records the buffer bound at that moment, so this binding must come
    // before it.
    QV_glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    QV_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, usage);
    QV_glEnableVertexAttribArray(0);
    QV_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                             reinterpret_cast<const void*>(0));
    QV_glEnableVertexAttribArray(1);
    QV_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                             reinterpret_cast<const void*>(2 * sizeof(float)));
    QV_glBindVertexArray(0);
    QV_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLFullscreenQuad::createTriangles() {
    create(Triangles, kFullscreenQuadTriangles, sizeof(kFullscreenQuadTriangles), GL_STATIC_DRAW);
}

// The vertex array refers to the buffer by name, so new storage needs no new attribute setup.
void GLFullscreenQuad::upload(const float* vertices, size_t bytes, unsigned usage) {
    vertexCount_ = static_cast<int>(bytes / kVertexStride);
    QV_glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    QV_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, usage);
    QV_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLFullscreenQuad::bind() const { QV_glBindVertexArray(vertexArray_); }

void GLFullscreenQuad::unbind() { QV_glBindVertexArray(0); }

void GLFullscreenQuad::draw() const {
    QV_glDrawArrays(topology_ == TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0,
                    vertexCount_);
}

void GLFullscreenQuad::release() {
    if (vertexArray_ != 0) QV_glDeleteVertexArrays(1, &vertexArray_);
    // Zeroed names make a second release() harmless and let create() generate new ones.
    vertexArray_ = 0;
    if (buffer_ != 0) QV_glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    vertexCount_ = 0;
}

}  // namespace quorvex::core
