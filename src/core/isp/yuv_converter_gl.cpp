/*
 * Draws one quad whose fragment shader turns RGB pixels into luma and chroma and writes them,
 * already packed, as RGBA8 texels, so the target holds the planes of the chosen layout as raw
 * bytes. The fragment text is a shared header plus a main picked by format; offsets and scales
 * reach it through uniforms and the vertex stage. initialize has to succeed first: it builds the
 * program, the quad and the uniform values. setParams may then change the levels, and convert
 * draws. A program of 0 marks the unbuilt state, in which updateUniforms and convert return
 * without a GL call.
 */
#include "core/isp/yuv_converter_gl.h"

#include <cmath>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// A driver's info log can run to many lines; this bounds what one log entry takes, counted in
// chars.
constexpr size_t kShaderLogLimit = 512;

// The converter's vertex stage: the quad, and the conversion constants handed on as flat inputs
// (a software rasteriser reads a flat input once per block of pixels, a uniform once per pixel).
constexpr const char* kVertexSource = R"(#version 410 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
uniform float u_luma_off;
uniform float u_luma_scale;
uniform float u_chroma_off;
uniform float u_chroma_scale;
uniform float u_out_scale;
uniform float u_word_scale;
out vec2 v_texcoord;
flat out vec4 v_levels;  // luma offset, luma scale, chroma offset, chroma scale
flat out vec2 v_words;   // output scale, word scale
void main() {
    v_texcoord = a_texcoord;
    v_levels = vec4(u_luma_off, u_luma_scale, u_chroma_off, u_chroma_scale);
    v_words = vec2(u_out_scale, u_word_scale);
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// Declarations and the BT.709 studio-range conversion shared by every layout. Positions are
// integers: the packed texel from gl_FragCoord, source pixels sampled at their centres, so the
// linear filter returns a pixel exactly, or the mean of two rows when asked for their boundary.
// A software rasteriser evaluates both sides of a branch, so every sample is one texture read
// at a position chosen by selects, converted to luma or to the chroma component it stands for.
constexpr const char* kCommonHeader = R"(#version 410 core
in vec2 v_texcoord;
uniform sampler2D u_input_rgb;
flat in vec4 v_levels;
flat in vec2 v_words;
out vec4 fragColor;

ivec2 g_size;   // source (output) picture size in pixels
ivec2 g_texel;  // packed texel being written

// Texture coordinate of the centre of source row y, and of the boundary below row 2c (the 4:2:0
// chroma row c, between rows 2c and 2c + 1).
float rowCentre(int y) { return (float(y) + 0.5) / float(g_size.y); }
float rowPair(int c) { return float(2 * c + 1) / float(g_size.y); }

vec3 rgbAt(int x, float t) {
    return texture(u_input_rgb, vec2((float(x) + 0.5) / float(g_size.x), t)).rgb;
}

float lumaOf(vec3 c) {
    float y = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return v_levels.x + v_levels.y * y;
}

// (Cb, Cr)
vec2 chromaOf(vec3 c) {
    float y = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return vec2(v_levels.z + v_levels.w * (c.b - y) / (1.0 - 0.0722),
                v_levels.z + v_levels.w * (c.r - y) / (1.0 - 0.2126));
}

// One little-endian 16-bit word as two normalised bytes.
vec2 wordBytes(float v) {
    float code = floor(min(max(v * v_words.x + 0.5, 0.0), v_words.x));
    code = floor(code * v_words.y + 0.5);
    float high = floor(code / 256.0);
    return vec2(code - high * 256.0, high) / 255.0;
}

vec4 words(float a, float b) { return vec4(wordBytes(a), wordBytes(b)); }

// Where a sample comes from: source column x at row coordinate t, as luma (component -1) or as
// chroma component 0 (Cb) or 1 (Cr).
struct Site {
    int x;
    float t;
    int component;
};

float valueAt(Site site) {
    vec3 c = rgbAt(site.x, site.t);
    vec2 chroma = chromaOf(c);
    return site.component < 0 ? lumaOf(c) : (site.component == 0 ? chroma.x : chroma.y);
}

// The quotient of s >= 0 by d > 0. A software rasteriser divides integers one pixel at a time,
// so the quotient is estimated in floating point and corrected to the exact value.
int quotient(int s, int d) {
    int q = int(float(s) / float(d));
    q -= int(q * d > s);
    q -= int(q * d > s);
    q += int((q + 1) * d <= s);
    q += int((q + 1) * d <= s);
    return q;
}

// Sample s of a planar layout read as one run of samples: the Y plane, then Cb, then Cr, each
// row after row. subX, subY are 1 where the chroma planes are halved. With sizes that divide
// evenly a packed texel row holds one luma row, or two consecutive chroma rows side by side; the
// run also keeps every other even size exact.
float planarSample(int s, int subX, int subY) {
    int w = g_size.x;
    int h = g_size.y;
    int lumaRow = quotient(min(s, w * h - 1), w);
    int c = max(s - w * h, 0);
    int cw = w >> subX;
    int chromaCount = cw * (h >> subY);
    int component = c < chromaCount ? 0 : 1;
    c -= component * chromaCount;
    int cy = quotient(c, cw);
    bool luma = s < w * h;
    Site site;
    site.x = luma ? s - lumaRow * w : (c - cy * cw) << subX;
    site.t = luma ? rowCentre(lumaRow) : (subY == 1 ? rowPair(cy) : rowCentre(cy));
    site.component = luma ? -1 : component;
    return valueAt(site);
}

// The 16-bit semi-planar layouts: luma rows hold pixels 2q and 2q + 1 of row y; chroma rows the
// (Cb, Cr) of pixel x at row coordinate t.
vec4 semiPlanarWords(int x, float t) {
    bool luma = g_texel.y < g_size.y;
    float lumaT = rowCentre(g_texel.y);
    vec3 first = rgbAt(luma ? 2 * g_texel.x : x, luma ? lumaT : t);
    vec3 second = rgbAt(2 * g_texel.x + 1, lumaT);
    vec2 chroma = chromaOf(first);
    return luma ? words(lumaOf(first), lumaOf(second)) : words(chroma.x, chroma.y);
}
)";

// Picks the main that maps a packed texel to its samples. The 8-bit layouts put four samples in a
// texel, the 16-bit ones two words of two bytes, so a packed row is w / 4 or w / 2 texels wide.
const char* mainOf(GpuYuvFormat format) {
    switch (format) {
        // With a 1920 x 1080 picture, texel rows 0 to 1079 are luma, and texel (1, 1080) holds Cb,
        // Cr of columns 4 and 6. Its row coordinate is 1 / 1080, the edge between rows 0 and 1, so
        // linear filtering averages these two rows; columns are picked, not averaged.
        case kGpuYuvNV12:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    // Luma rows: four pixels of row y; chroma rows: (Cb, Cr) of pixels 4q and 4q + 2.
    bool luma = g_texel.y < g_size.y;
    float t = luma ? rowCentre(g_texel.y) : rowPair(g_texel.y - g_size.y);
    int x = 4 * g_texel.x;
    vec3 a = rgbAt(x, t);
    vec3 b = rgbAt(luma ? x + 1 : x + 2, t);
    vec3 c = rgbAt(x + 2, t);
    vec3 d = rgbAt(x + 3, t);
    fragColor = luma ? vec4(lumaOf(a), lumaOf(b), lumaOf(c), lumaOf(d)) : vec4(chromaOf(a), chromaOf(b));
}
)";
        // For 1920 x 1080 a packed row is 480 texels, or 1920 samples. Texel (0, 1080) gives s =
        // 2073600 = w * h, the first Cb sample; the Cb plane has 960 * 540 = 518400 samples, so Cr
        // starts at s = 2592000, which is packed row 1350.
        case kGpuYuvYUV420P:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    int s = (g_texel.y * (g_size.x / 4) + g_texel.x) * 4;
    fragColor = vec4(planarSample(s, 1, 1), planarSample(s + 1, 1, 1),
                     planarSample(s + 2, 1, 1), planarSample(s + 3, 1, 1));
}
)";
        // Chroma is halved across but not down: chroma row c takes source row c at its centre and
        // the even column 2q. On luma rows the second argument comes out negative and is ignored,
        // because semiPlanarWords uses it in chroma rows alone.
        case kGpuYuvP210:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    fragColor = semiPlanarWords(2 * g_texel.x, rowCentre(g_texel.y - g_size.y));
}
)";
        // The same run of samples as in the 8-bit planar case, but two to a texel and with chroma
        // at full height. At 1920 x 1080, Cb starts at s = 2073600 and Cr 960 * 1080 = 1036800
        // samples later, in packed row 1620.
        case kGpuYuvYUV422P10:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    int s = (g_texel.y * (g_size.x / 2) + g_texel.x) * 2;
    fragColor = words(planarSample(s, 1, 0), planarSample(s + 1, 1, 0));
}
)";
        // Differs from P210 in the row coordinate alone: rowPair puts the sample on the edge
        // between rows 2c and 2c + 1, so the texture must be linear-filtered for the two to be
        // averaged.
        case kGpuYuvP010:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    fragColor = semiPlanarWords(2 * g_texel.x, rowPair(g_texel.y - g_size.y));
}
)";
        // Full-width chroma needs w texels per source row while a packed row has w / 2. With w =
        // 1920, texel (10, h + 3) has p = 3, so x = 10 + 960 = 970 on source row 1. The max holds
        // p at 0 on luma rows.
        case kGpuYuvP410:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    // Two packed rows per source row: pixels 0 .. w/2 - 1, then w/2 .. w - 1.
    int p = max(g_texel.y - g_size.y, 0);
    int x = g_texel.x + ((p & 1) == 1 ? g_size.x / 2 : 0);
    fragColor = semiPlanarWords(x, rowCentre(p / 2));
}
)";
        case kGpuYuvYUV420P10:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    int s = (g_texel.y * (g_size.x / 2) + g_texel.x) * 2;
    fragColor = words(planarSample(s, 1, 1), planarSample(s + 1, 1, 1));
}
)";
        // Nothing is halved, so Cb and Cr are as large as luma: at 1920 x 1080 they start at s =
        // 2073600 and s = 4147200.
        case kGpuYuvYUV444P10:
            return R"(
void main() {
    g_size = textureSize(u_input_rgb, 0);
    g_texel = ivec2(gl_FragCoord.xy);
    int s = (g_texel.y * (g_size.x / 2) + g_texel.x) * 2;
    fragColor = words(planarSample(s, 0, 0), planarSample(s + 1, 0, 0));
}
)";
    }
    // Reached when the value matches no case; fragmentSource turns the null into an empty string.
    return nullptr;
}

// substr stops at the string's end by itself, so a shorter or empty log comes back whole.
std::string cutLog(const std::string& log) { return log.substr(0, kShaderLogLimit); }

}  // namespace

YuvConverterGL::~YuvConverterGL() {
    // GL calls need a current context, so without one the program and the quad are left alone.
    if (!hasCurrentGLContext()) return;
    if (program_ != 0) QV_glDeleteProgram(program_);
    quad_.release();
}

// The header must come first: GLSL wants #version ahead of other code, and the mains call the
// helpers declared there.
std::string YuvConverterGL::fragmentSource(GpuYuvFormat format) {
    const char* main = mainOf(format);
    if (main == nullptr) return {};
    return std::string(kCommonHeader) + main;
}

// Order matters: compileShaders reads format_, and updateUniforms needs the program and locations
// that compileShaders found. A second call for another format replaces the program and reuses the
// quad. After a failed build the new format and size stay set, but program_ is 0.
bool YuvConverterGL::initialize(int width, int height, GpuYuvFormat format) {
    width_ = width;
    height_ = height;
    format_ = format;
    bitDepth_ = isGpuYuvTenBit(format) ? 10 : 8;
    msbAligned_ = false;
    if (!compileShaders()) return false;
    if (!quad_.created()) {
        // Triangle strip of (x, y, u, v) with v = 1 on the top row.
        static constexpr float kStrip[16] = {-1.0f, 1.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f,
                                             1.0f,  1.0f, 1.0f, 1.0f, 1.0f,  -1.0f, 1.0f, 0.0f};
        quad_.create(GLFullscreenQuad::TriangleStrip, kStrip, sizeof(kStrip), GL_STATIC_DRAW);
    }
    // A freshly linked program has its uniforms at zero, so the values must be sent even when the
    // depth is the same as before.
    updateUniforms();
    return true;
}

bool YuvConverterGL::compileShaders() {
    // The old program goes before the new one is tried, so a failed build leaves none rather than
    // one for another format.
    if (program_ != 0) QV_glDeleteProgram(program_);
    program_ = 0;
    // An unknown layout has no main function, so its program cannot link.
    const std::string fragmentText = fragmentSource(format_).empty()
                                         ? std::string(kCommonHeader)
                                         : fragmentSource(format_);
    GLProgramFailure failure = GLProgramFailure::None;
    std::string log;
    program_ = buildGLProgram(kVertexSource, fragmentText, failure, log);
    if (program_ == 0) {
        LogBuilder(Logger::Error) << (failure == GLProgramFailure::Link
                                          ? "YUV Program Link Error: "
                                          : "YUV Shader Compile Error: ")
                                  << cutLog(log);
        return false;
    }
    // A uniform the linker found unused gets location -1, and glUniform calls on -1 are ignored.
    // That can happen to the output and word scales in the 8-bit layouts, whose mains do not use
    // wordBytes.
    inputLocation_ = QV_glGetUniformLocation(program_, "u_input_rgb");
    lumaOffsetLocation_ = QV_glGetUniformLocation(program_, "u_luma_off");
    lumaScaleLocation_ = QV_glGetUniformLocation(program_, "u_luma_scale");
    chromaOffsetLocation_ = QV_glGetUniformLocation(program_, "u_chroma_off");
    chromaScaleLocation_ = QV_glGetUniformLocation(program_, "u_chroma_scale");
    outputScaleLocation_ = QV_glGetUniformLocation(program_, "u_out_scale");
    wordScaleLocation_ = QV_glGetUniformLocation(program_, "u_word_scale");
    return true;
}

void YuvConverterGL::setParams(int bitDepth, bool msbAligned) {
    if (bitDepth == bitDepth_ && msbAligned == msbAligned_) return;
    bitDepth_ = bitDepth;
    msbAligned_ = msbAligned;
    updateUniforms();
}

void YuvConverterGL::updateUniforms() {
    if (program_ == 0) return;
    // m is the largest code and u the size of one 8-bit step at this depth. For 8 bits they are
    // 255 and 1, for 10 bits 1023 and 4: luma then runs from 64 / 1023 to (64 + 876) / 1023, code
    // 940, and chroma spans 512 plus or minus 448.
    const double m = std::ldexp(1.0, bitDepth_) - 1.0;
    const double u = std::ldexp(1.0, bitDepth_ - 8);
    lumaOffset_ = static_cast<float>(16.0 * u / m);
    lumaScale_ = static_cast<float>(219.0 * u / m);
    chromaOffset_ = static_cast<float>(128.0 * u / m);
    chromaScale_ = static_cast<float>(112.0 * u / m);
    // In 8-bit layouts the shader output is a normalised byte value that the RGBA8 target
    // quantises by itself, so neither scale is needed.
    outputScale_ = 1.0f;
    wordScale_ = 1.0f;
    if (isGpuYuvTenBit(format_)) {
        // wordBytes multiplies by m to get a whole code. White at 10 bits is 940: in the low bits
        // it becomes the bytes 172, 3, and times 64 it is 60160, the bytes 0, 235.
        outputScale_ = static_cast<float>(m);
        // The planar 10-bit layouts of the software encoders keep the value in the low bits.
        const bool lowBitLayout = format_ == kGpuYuvYUV420P10 || format_ == kGpuYuvYUV444P10;
        wordScale_ = msbAligned_ && !lowBitLayout ? 64.0f : 1.0f;
    }
    // glUniform writes to the program in use, hence the bind; afterwards no program is bound,
    // whatever was bound before.
    QV_glUseProgram(program_);
    QV_glUniform1f(lumaOffsetLocation_, lumaOffset_);
    QV_glUniform1f(lumaScaleLocation_, lumaScale_);
    QV_glUniform1f(chromaOffsetLocation_, chromaOffset_);
    QV_glUniform1f(chromaScaleLocation_, chromaScale_);
    QV_glUniform1f(outputScaleLocation_, outputScale_);
    QV_glUniform1f(wordScaleLocation_, wordScale_);
    QV_glUseProgram(0);
}

void YuvConverterGL::convert(unsigned texture) {
    if (program_ == 0) return;
    QV_glUseProgram(program_);
    // The sampler reads unit 0, so that unit must be active when the texture is bound.
    QV_glUniform1i(inputLocation_, 0);
    QV_glActiveTexture(GL_TEXTURE0);
    QV_glBindTexture(GL_TEXTURE_2D, texture);
    // Layouts without 4:2:0 chroma read only pixel centres, where nearest and linear filtering
    // return the same pixel; nearest reads one texel instead of four.
    const bool centresOnly = format_ == kGpuYuvP210 || format_ == kGpuYuvYUV422P10 ||
                             format_ == kGpuYuvP410 || format_ == kGpuYuvYUV444P10;
    // Filters are state of the texture object, not of this draw, so a change here outlasts the
    // call and has to be undone below. The 4:2:0 layouts set no filter and depend on the texture
    // arriving with linear.
    if (centresOnly) {
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    quad_.bind();
    quad_.draw();
    GLFullscreenQuad::unbind();
    if (centresOnly) {
        // The developed and scaled textures are linear-filtered everywhere else.
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    QV_glUseProgram(0);
}

}  // namespace quorvex::core
