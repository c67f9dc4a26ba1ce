// Compiling the development's shaders ahead, on a thread and context of their own.
#pragma once

namespace quorvex::core {

class RawISPProcessorGL;

// Develops a small synthetic frame with `isp` once in full and once from a reduced mosaic, as the
// preview does, in the GL context current on the calling thread. `isp` is fresh and has the
// shader sources the preview's ISP gets; the caller deletes it in this context. The
// pictures are thrown away; the point is the driver's work. Without a GPU, Mesa compiles each
// program to machine code at its first draw and keeps the result in its on-disk shader cache, so
// the preview's own context later loads the code instead of compiling it on the GUI thread.
// True when both developments ran.
bool CompileDevelopmentShadersAhead(RawISPProcessorGL& isp);

}  // namespace quorvex::core
