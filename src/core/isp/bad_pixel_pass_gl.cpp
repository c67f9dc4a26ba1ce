#include "core/isp/bad_pixel_pass_gl.h"

namespace quorvex::core {

BadPixelPassGL::~BadPixelPassGL() = default;
void BadPixelPassGL::setVertexShaderSource(std::string source) { vertexSource_ = std::move(source); }
void BadPixelPassGL::setOptimizedShaderSources(std::string, std::string, std::string) {}
bool BadPixelPassGL::initialize(int, int) { return false; }
unsigned BadPixelPassGL::apply(unsigned input, int, int, const ImageMetadata&,
                               const BadPixelCorrectionParams&) {
    return input;
}
void BadPixelPassGL::releaseResources() {}

}  // namespace quorvex::core
