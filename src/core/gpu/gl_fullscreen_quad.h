// A quad of (x, y, u, v) vertices covering the viewport, drawn by the GL passes: one vertex array
// with position at attribute location 0 and texture coordinate at location 1, and the buffer it
// reads. Each pass owns its quad and creates and releases it with its own context current; the
// quad never calls GL on its own (no release in the destructor).
#pragma once

#include <cstddef>

namespace quorvex::core {

// Two triangles covering the viewport; v runs downwards (v = 0 on the top row of the viewport).
inline constexpr float kFullscreenQuadTriangles[24] = {
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    -1.0f, -1.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f,  //
    1.0f,  -1.0f, 1.0f, 1.0f,  //
    1.0f,  1.0f,  1.0f, 0.0f,  //
};

// Passes the quad's position and texture coordinate through unchanged.
inline constexpr const char* kFullscreenQuadVertexSource = R"(#version 410 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texcoord;
void main() {
    v_texcoord = a_texcoord;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

class GLFullscreenQuad {
public:
    enum Topology { Triangles, TriangleStrip };

    GLFullscreenQuad() = default;
    GLFullscreenQuad(const GLFullscreenQuad&) = delete;
    GLFullscreenQuad& operator=(const GLFullscreenQuad&) = delete;

    // Makes the names still missing, fills the buffer with `bytes` bytes of vertices (null leaves
    // it uninitialised for a later upload) and sets both attributes. Leaves no vertex array or
    // array buffer bound.
    void create(Topology topology, const float* vertices, size_t bytes, unsigned usage);
    // The two triangles of kFullscreenQuadTriangles, static.
    void createTriangles();
    // Replaces the vertices (same layout); leaves no array buffer bound.
    void upload(const float* vertices, size_t bytes, unsigned usage);
    void bind() const;
    static void unbind();
    // Draws every vertex with the quad's vertex array bound.
    void draw() const;
    // Deletes the names; call with the owner's context current.
    void release();

    bool created() const { return vertexArray_ != 0 && buffer_ != 0; }

private:
    unsigned vertexArray_ = 0;
    unsigned buffer_ = 0;
    Topology topology_ = Triangles;
    int vertexCount_ = 0;
};

}  // namespace quorvex::core
