/*
 * Turns one RAW frame into an image file on the calling thread, or times the ISP and writes no
 * image. The samples land in one RawFrame, from a bare file or a decoder; an optional CPU
 * corrector then either changes that frame in place or, for GPU validation, leaves it alone and
 * yields a sidecar and a reference. The ISP draws into a texture, which is read back through a
 * framebuffer, cropped and saved. A RenderSession owns the GL objects, so a failing step can set
 * error and return false. The readback must end before the ISP is released.
 */
#include "app/headless/headless_render_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/export/file_name_text.h"
#include "app/headless/headless_render_validation.h"
#include "app/headless/input_access.h"
#include "app/headless/render_statistics.h"
#include "app/headless/output_file.h"
#include "app/platform/offscreen_context_factory.h"
#include "app/platform/qt_platform_gl.h"
#include "core/decoder/decoder_factory.h"
#include "core/gpu/gl_entry_points.h"
#include "core/gpu/offscreen_gl_context.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/raw/servo_frame_correction.h"
#include "core/utils/logger.h"
#include "core/utils/side_file.h"
#include "core/utils/thread_policy.h"

namespace quorvex::app {

using namespace quorvex::core;

namespace {

// Bounds each side of a bare frame, which caps the file at 32768 * 32768 * 2 = 2147483648 bytes.
constexpr int kMaxBareRawSide = 32768;

// The whole text of a resource (UTF-8); empty when it cannot be read.
std::string loadQrcText(const QString& path) {
    // A resource that cannot be opened is not reported here: the caller gets the same empty string
    // as for an empty file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll()).toStdString();
}

// The match is exact and case-sensitive: "grbg" gives Unknown, which loadBareRaw refuses.
BayerPattern bayerFromWord(const std::string& word) {
    if (word == "GRBG") return BayerPattern::GRBG;
    if (word == "RGGB") return BayerPattern::RGGB;
    if (word == "BGGR") return BayerPattern::BGGR;
    if (word == "GBRG") return BayerPattern::GBRG;
    return BayerPattern::Unknown;
}

// Fills frame from a file that is nothing but 16-bit samples, so geometry, CFA pattern and levels
// come from the options. The options are checked before the file is touched, and the file size
// before the sample buffer is allocated.
bool loadBareRaw(const HeadlessRenderOptions& o, RawFrame& frame, QString& error) {
    const BayerPattern pattern = bayerFromWord(o.rawBayer);
    // Sides must be even because the CFA pattern repeats every 2x2 pixels: 4096 passes, 4095 does
    // not.
    const auto validSide = [](int v) { return v >= 2 && v <= kMaxBareRawSide && v % 2 == 0; };
    // The levels must satisfy 0 <= black < white <= 65535, the range of a 16-bit sample; equal
    // levels are refused. A bare file holds a single frame, so a frame number other than 0 is an
    // error here, while decodeClipFrame turns a negative one into 0.
    if (!validSide(o.rawWidth) || !validSide(o.rawHeight) || pattern == BayerPattern::Unknown || o.frame != 0 ||
        (o.rawEndian != "big" && o.rawEndian != "little") || !std::isfinite(o.rawBlack) ||
        !std::isfinite(o.rawWhite) || o.rawBlack < 0 || o.rawWhite > 65535 || !(o.rawWhite > o.rawBlack)) {
        error = QStringLiteral("Invalid bare RAW dimensions, frame, CFA, endian or levels.");
        return false;
    }
    // Widened before multiplying: the largest accepted frame needs 2^31 bytes, one more than a
    // 32-bit int can hold.
    const qint64 expected = qint64(o.rawWidth) * o.rawHeight * 2;
    if (const QString problem = inputAccessProblem(o.input); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    // A FIFO or a device would block the read: only a regular file is opened.
    std::string openError;
    const int fd = OpenRegularFileForReading(o.input, openError);
    if (fd < 0) {
        error = QStringLiteral("Failed to open bare RAW input: %1").arg(QString::fromStdString(openError));
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once it has taken it; when open fails
    // it has not, so the descriptor is closed here and the isOpen test below ends the load.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) ::close(fd);
    // The size must match exactly, as there is no header to explain a difference: a 4x2 frame is
    // 16 bytes, and a file of 18 is refused rather than cut.
    if (!file.isOpen() || file.size() != expected) {
        error = QStringLiteral("Bare RAW requires exactly width * height * 2 bytes.");
        return false;
    }
    auto samples = std::make_shared<SampleBuffer>(static_cast<size_t>(o.rawWidth) * o.rawHeight);
    if (file.read(reinterpret_cast<char*>(samples->data()), expected) != expected) {
        error = QStringLiteral("Short read of bare RAW input.");
        return false;
    }
    if (o.rawEndian == "big") {
        // Swaps the two bytes: 0x1203 becomes 0x0312. The shift is done in int, and the cast drops
        // the bits above 16. Samples declared "little" stay as read.
        for (auto& v : *samples) v = static_cast<uint16_t>((v >> 8) | (v << 8));
    }
    frame.data = samples;
    frame.width = static_cast<uint32_t>(o.rawWidth);
    frame.height = static_cast<uint32_t>(o.rawHeight);
    // The stride counts samples, not bytes, and the rows have no padding.
    frame.stride = frame.width;
    frame.metadata.bayerPattern = pattern;
    // This is the depth of the stored samples; the level at which the data saturates is
    // whiteLevel, 1023 unless the option says otherwise.
    frame.metadata.bitDepth = 16;
    frame.metadata.whiteLevel = static_cast<float>(o.rawWhite);
    for (float& black : frame.metadata.blackLevel) black = static_cast<float>(o.rawBlack);
    LogBuilder(Logger::Info) << "Bare RAW: " << o.rawWidth << "x" << o.rawHeight << " CFA=" << o.rawBayer
                             << " endian=" << o.rawEndian << " black=" << o.rawBlack << " white=" << o.rawWhite;
    return true;
}

// Opens the clip, seeks and decodes one frame. The decoder is local and gone on return, so frame
// has to be usable without it. frameIndex gets the number really decoded, which later messages and
// the log use.
bool decodeClipFrame(const HeadlessRenderOptions& o, RawFrame& frame, int& frameIndex, QString& error) {
    if (const QString problem = inputAccessProblem(o.input); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    auto decoder = CreateDecoderForSource(o.input);
    if (!decoder) {
        error = QStringLiteral("Unsupported input source");
        return false;
    }
    if (!decoder->open(o.input)) {
        error = inputOpenFailure(decoder.get());
        return false;
    }
    // A reported count of 0 is raised to 1, so frame 0 is still tried and the decode itself
    // decides; --frame 1 is then refused as outside 0-0.
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(decoder->getFrameCount()), 1);
    if (o.frame >= n) {
        error = QStringLiteral("--frame %1 is outside the clip (%2 frames: 0-%3)").arg(o.frame).arg(n).arg(n - 1);
        return false;
    }
    frameIndex = o.frame < 0 ? 0 : o.frame;
    if (!decoder->seek(frameIndex)) {
        error = QStringLiteral("Failed to seek to frame %1").arg(frameIndex);
        return false;
    }
    if (!decoder->decodeNextFrame(frame)) {
        error = QStringLiteral("Failed to decode frame %1").arg(frameIndex);
        return false;
    }
    return true;
}

// The image format of a name: its suffix, as a reader of the file expects; empty when no writer
// knows it.
QByteArray imageFormatFor(const QString& path) {
    // Just the part after the last dot counts, in any case: "shot.final.PNG" gives "png". A name
    // without a suffix ends up with the empty result.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray();
}

// Serves the message for an unknown suffix; the list is asked of Qt at run time, since it depends
// on the image plugins present.
QString knownImageSuffixes() {
    QStringList suffixes;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) suffixes << QString::fromLatin1(format);
    return suffixes.join(QStringLiteral(", "));
}

// 0 is Off and 2 is Force; every other number, negative ones included, falls back to Auto.
HalfFieldServoMode servoModeFor(int mode) {
    if (mode == 2) return HalfFieldServoMode::Force;
    return mode != 0 ? HalfFieldServoMode::Auto : HalfFieldServoMode::Off;
}

// Releases the context from this thread however the render ends; the ISP goes first, while the
// context is still current.
struct RenderSession {
    // Declared before isp: members are destroyed in reverse order, so the context object outlives
    // the ISP even when the destructor could not make it current and skipped the reset.
    std::unique_ptr<OffscreenGLContext> context;
    std::unique_ptr<RawISPProcessorGL> isp;
    // Nonzero only while the readback framebuffer exists. RunHeadlessRender sets it back to 0
    // after deleting it, so the destructor deletes it just for returns in between.
    unsigned framebuffer = 0;

    ~RenderSession() {
        if (!context) return;
        // GL objects can be deleted only with their context current, so it is made current again
        // if need be.
        if (context->isCurrent() || context->makeCurrent()) {
            if (framebuffer != 0) {
                QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
                QV_glDeleteFramebuffers(1, &framebuffer);
            }
            isp.reset();
        }
        context->doneCurrent();
    }
};

}  // namespace

// Works through the steps in order and stops at the first failure. The two benchmark modes return
// before the readback, so they write neither image nor statistics even when paths are given.
bool RunHeadlessRender(const HeadlessRenderOptions& options, QString& error, OutputStop* stop) {
    setThreadPolicyMode(ThreadPolicyMode::HeadlessExport);
    if (QString::fromStdString(options.input).trimmed().isEmpty()) {
        error = QStringLiteral("Headless render requires --input <file>.");
        return false;
    }
    // An output path is needed unless a benchmark is asked for, because a benchmark ends before
    // anything is saved.
    if (fileNameText(options.renderOutputPath).trimmed().isEmpty() && options.servoGpuBenchmark < 1 &&
        options.ispBenchmark < 1) {
        error = QStringLiteral("Headless render requires --render-output <file>.");
        return false;
    }

    RenderSession session;
    session.context = createOffscreenGLContext();
    // The EGL backend brings its own platform layer; any other backend is served by the Qt one.
    // The layer is registered before the context is created.
    const bool egl = std::strcmp(session.context->backendName(), "egl") == 0;
    RegisterPlatformGL(egl ? session.context->platformGL() : std::make_shared<QtPlatformGL>());
    if (!session.context->create()) {
        error = egl ? QStringLiteral("Failed to create offscreen GL context.")
                    : QStringLiteral("Failed to create offscreen surface.");
        LogBuilder(Logger::Warning) << "HeadlessRenderRunner: " << session.context->error();
        // Dropped so that the session's destructor does not try to make current a context that was
        // never created. The detailed reason goes to the log, the short one to the caller.
        session.context.reset();
        return false;
    }
    if (!session.context->makeCurrent()) {
        error = QStringLiteral("Failed to make offscreen GL context current.");
        return false;
    }
    // Has to follow makeCurrent, and the QV_gl calls further down depend on it.
    InitGLFunctions();
    if (auto platform = GetPlatformGL()) platform->initializeFunctions();

    RawFrame frame;
    int frameIndex = 0;
    if (options.renderRaw) {
        if (!loadBareRaw(options, frame, error)) return false;
    } else if (!decodeClipFrame(options, frame, frameIndex, error)) {
        return false;
    }

    std::shared_ptr<CalibrationRawCorrector> corrector;
    ServoValidationInputs validation;
    if (options.rawCorrection || options.rawServoEnabled) {
        // A calibration file is required when RAW correction is asked for alone. With the servo on
        // it may be absent: the corrector then runs with its calibration part disabled and the
        // servo part enabled.
        const bool hasCalibration = !QString::fromStdString(options.rawCalibPath).trimmed().isEmpty();
        if (!hasCalibration && !options.rawServoEnabled) {
            error = QStringLiteral("RAW correction requires --raw-calib <file.bin>.");
            return false;
        }
        corrector = std::make_shared<CalibrationRawCorrector>();
        if (hasCalibration) {
            std::string loadError;
            if (!corrector->loadCalibrationFile(options.rawCalibPath, &loadError)) {
                error = QStringLiteral("Failed to load RAW calibration: %1").arg(fileNameText(loadError));
                return false;
            }
        }
        corrector->setEnabled(options.rawCorrection && hasCalibration);
        corrector->setHalfFieldServoEnabled(options.rawServoEnabled);
        corrector->setHalfFieldServoMode(servoModeFor(options.rawServoMode));
        if (options.rawAutoIso) {
            corrector->setAutoIso(true);
        } else {
            corrector->setAutoIso(false);
            corrector->setManualIso(options.rawManualIso);
        }
        // Validation must keep frame uncorrected, since the GPU is to do the same work on it; the
        // CPU pass runs on a copy. Otherwise process changes frame itself, and the ISP receives
        // corrected samples.
        if (options.servoGpuValidate) {
            if (!prepareServoValidation(*corrector, frame, frameIndex, validation, error)) return false;
        } else if (!corrector->process(frame)) {
            error = QStringLiteral("RAW correction did not process frame %1").arg(frameIndex);
            return false;
        }
    }

    session.isp = std::make_unique<RawISPProcessorGL>();
    RawISPProcessorGL& isp = *session.isp;
    // Shader sources, servo and bad-pixel parameters and the upload mode are all handed over
    // before initialize.
    isp.setProvidedShaderSources(
        loadQrcText(QStringLiteral(":/shaders/display.vert")),
        {{"isp_adaptive_3x3.frag", loadQrcText(QStringLiteral(":/shaders/isp_adaptive_3x3.frag"))},
         {"isp_amaze.frag", loadQrcText(QStringLiteral(":/shaders/isp_amaze.frag"))},
         {"display.frag", loadQrcText(QStringLiteral(":/shaders/display.frag"))}});
    isp.setBadPixelOptimizedShaderSources(loadQrcText(QStringLiteral(":/shaders/bad_pixel_residual.frag")),
                                          loadQrcText(QStringLiteral(":/shaders/bad_pixel_horizontal_sum.frag")),
                                          loadQrcText(QStringLiteral(":/shaders/bad_pixel_correct_optimized.frag")));
    isp.setRawCalibrationServoShaderSource(loadQrcText(options.servoGpuValidate
                                                           ? QStringLiteral(":/shaders/raw_calibration_servo_apply.frag")
                                                           : QStringLiteral(":/shaders/raw_calibration_servo_identity.frag")));
    RawCalibrationServoGpuParams servoParams;
    servoParams.enabled = options.servoGpuValidate;
    servoParams.runInPipeline = false;
    servoParams.validate = options.servoGpuValidate;
    isp.setRawCalibrationServoGpuParams(servoParams);
    BadPixelCorrectionParams badPixel;
    badPixel.enabled = options.badPixelCorrection;
    badPixel.detectHot = true;
    badPixel.detectDead = true;
    badPixel.threshold = options.badPixelThreshold;
    isp.setBadPixelCorrectionParams(badPixel);
    isp.setPBOMode(options.ispPboMode == 2   ? RawISPProcessorGL::PERSISTENT
                   : options.ispPboMode == 1 ? RawISPProcessorGL::ORPHAN
                                             : RawISPProcessorGL::AUTO);
    if (!isp.initialize(static_cast<int>(frame.width), static_cast<int>(frame.height))) {
        LogBuilder(Logger::Warning) << "HeadlessRenderRunner: " << isp.lastError();
        error = QStringLiteral("Failed to initialize ISP.");
        return false;
    }
    ISPProcessor::ISPParams params;
    params.exposure = static_cast<float>(options.exposure);
    params.lightness = static_cast<float>(options.lightness);
    params.contrast = static_cast<float>(options.contrast);
    params.saturation = static_cast<float>(options.saturation);
    params.gamma = 2.2f;
    // The separate flags tell "not given" from a given value: an explicit tint of 0 overrides the
    // metadata, which a test for 0 could not do.
    params.tint = options.tintSet ? static_cast<float>(options.tint) : frame.metadata.tint;
    const uint32_t temperature = frame.metadata.colorTemperature;
    // A given white balance is taken as it is. The metadata temperature is used only from 2000 to
    // 11000: 5600 is kept, while 0 or 15000 becomes 6500.
    params.whiteBalance = options.whiteBalanceSet ? options.whiteBalance
                          : (temperature >= 2000 && temperature <= 11000) ? static_cast<int32_t>(temperature)
                                                                          : 6500;
    params.programSelector = 0;
    isp.setParams(params);

    // Tested first, so it wins when both benchmarks are requested. The sidecar is null unless
    // validation prepared one.
    if (options.ispBenchmark > 0) {
        runIspBenchmark(isp, frame, validation.sidecar, options.ispBenchmark);
        return true;
    }
    if (options.servoGpuBenchmark > 0) {
        // Needs the corrector and the sidecar, and the sidecar exists only after
        // prepareServoValidation; without servoGpuValidate this returns false with a message.
        return runServoGpuBenchmark(corrector.get(), isp, frame, validation.sidecar, options.servoGpuBenchmark, error);
    }

    // Outside validation the frame already carries any correction, so no sidecar goes along. A
    // failed validation returns before the readback and leaves no image.
    isp.processWithServoCorrection(frame, options.servoGpuValidate ? validation.sidecar : nullptr);
    if (options.servoGpuValidate && !validateServoCandidate(isp, frame, validation, frameIndex, error)) return false;

    const unsigned texture = isp.getOutputTexture();
    if (texture == 0) {
        error = QStringLiteral("ISP produced no output texture.");
        return false;
    }
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    QV_glGenFramebuffers(1, &session.framebuffer);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, session.framebuffer);
    // The texture stays the ISP's; attaching it to a framebuffer is what lets glReadPixels read
    // it.
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (!QV_glCheckFramebufferStatus || QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = QStringLiteral("Framebuffer is incomplete.");
        return false;
    }
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (QV_glReadBuffer) QV_glReadBuffer(GL_COLOR_ATTACHMENT0);

    // The float copy (16 bytes a pixel) exists only while statistics are computed from it. The
    // statistics describe the saved image: they are written only once it is saved.
    const QString statsPath = fileNameText(options.renderStatsPath);
    QByteArray statsJson;
    if (!options.renderStatsPath.empty()) {
        // Taken from the whole frame, ahead of the crop below. The block frees the floats before
        // the image is allocated.
        std::vector<float> floats(static_cast<size_t>(width) * height * 4, 0.0f);
        if (QV_glReadPixels) QV_glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, floats.data());
        statsJson = renderStatisticsJson(computeRenderStatistics(floats, width, height)).toUtf8();
    }

    // Read straight into the image (its rows are exactly width * 4 bytes): no second copy.
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        error = QStringLiteral("Failed to allocate the rendered image.");
        return false;
    }
    image.fill(Qt::black);
    if (QV_glReadPixels) QV_glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    QV_glDeleteFramebuffers(1, &session.framebuffer);
    // Tells the session's destructor that there is nothing left to delete.
    session.framebuffer = 0;
    // The frame and the ISP's textures are not needed for the image file.
    frame.data.reset();
    // From here on the reference isp dangles and frame has no samples; the code below works on
    // image alone.
    session.isp.reset();

    // Negative margins count as 0. On a 1920 pixel wide frame, left 100 and right 200 leave 1620;
    // margins that add up to 1920 leave 0 and are refused.
    const int left = std::max(options.cropLeft, 0), top = std::max(options.cropTop, 0);
    const int right = std::max(options.cropRight, 0), bottom = std::max(options.cropBottom, 0);
    const int croppedWidth = image.width() - (left + right);
    const int croppedHeight = image.height() - (top + bottom);
    if (croppedWidth < 1 || croppedHeight < 1) {
        error = QStringLiteral("Invalid crop margins for rendered frame.");
        return false;
    }
    if (options.cropLeft > 0 || options.cropTop > 0 || options.cropRight > 0 || options.cropBottom > 0) {
        image = image.copy(left, top, croppedWidth, croppedHeight);
    }
    const QString outputPath = fileNameText(options.renderOutputPath);
    const QByteArray format = imageFormatFor(outputPath);
    // Checked before the output is opened, so an unknown suffix touches no file.
    if (format.isEmpty()) {
        error = QStringLiteral("Failed to save output image: %1: the format comes from the name's suffix, which must "
                               "be one of: %2")
                    .arg(outputPath, knownImageSuffixes());
        return false;
    }
    OutputFile imageFile(outputPath, stop);
    if (!imageFile.open()) {
        error = QStringLiteral("Failed to save output image: %1: %2").arg(outputPath, imageFile.errorString());
        return false;
    }
    QImageWriter writer(&imageFile.device(), format);
    if (!writer.write(image)) {
        error = QStringLiteral("Failed to save output image: %1: %2").arg(outputPath, writer.errorString());
        return false;
    }
    // The image counts as saved only once commit succeeds; a failed write above returns without
    // it.
    if (!imageFile.commit()) {
        error = QStringLiteral("Failed to save output image: %1: %2").arg(outputPath, imageFile.errorString());
        return false;
    }
    LogBuilder(Logger::Info) << "HeadlessRenderRunner: saved frame=" << frameIndex << " to "
                             << options.renderOutputPath;
    if (options.renderStatsPath.empty()) return true;

    // The image is already committed at this point, so a failure from here on returns false but
    // leaves the image in place.
    OutputFile stats(statsPath, stop);
    if (!stats.open()) {
        error = QStringLiteral("Failed to open render stats: %1: %2").arg(statsPath, stats.errorString());
        return false;
    }
    // A short write skips the commit, because the second test is not evaluated.
    if (stats.device().write(statsJson) != statsJson.size() || !stats.commit()) {
        error = QStringLiteral("Failed to write render stats: %1: %2").arg(statsPath, stats.errorString());
        return false;
    }
    return true;
}

}  // namespace quorvex::app
