#include "core/isp/yuv_converter_gl.h"

namespace quorvex::core {

YuvConverterGL::~YuvConverterGL() = default;
bool YuvConverterGL::initialize(int, int, GpuYuvFormat) { return false; }
void YuvConverterGL::setParams(int bitDepth, bool msbAligned) {
    bitDepth_ = bitDepth;
    msbAligned_ = msbAligned;
}
void YuvConverterGL::convert(unsigned) {}
std::string YuvConverterGL::fragmentSource(GpuYuvFormat) { return {}; }

}  // namespace quorvex::core
