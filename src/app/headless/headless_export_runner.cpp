/*
 * Runs a batch of clips through ExportManager and turns the outcome into a process exit code.
 * prepare() checks the options, opens each clip to build its ExportItem, then creates and wires
 * the manager; start() sets it going, and its signals bring back targets, progress, errors and
 * completions. A run ends in finish(), reached from the last completion, the end of the queue or
 * an interruption; it settles what the interruption changed, deletes the manager and queues the
 * application's exit. Results are kept by file index, the position shared by options.inputs and
 * items.
 */
#include "app/headless/headless_export_runner.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/export/export_format.h"
#include "app/export/file_name_text.h"
#include "app/export/output_naming.h"
#include "app/headless/input_access.h"
#include "app/manager/export_manager.h"
#include "app/manager/qvxc_exporter.h"
#include "app/video/encoder_settings.h"
#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_format.h"
#include "core/decoder/source_type.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/utils/logger.h"

namespace quorvex::app {

using core::FFmpegEncoder;
using ui::ExportFormat;
using ui::kExportFormats;

namespace {

// Must stay equal to the row that the alias table gives "qvxc", since prepare() and start()
// compare a resolved row with it.
constexpr int kQvxcClipRow = 6;
// Values of options.qvxcCountMode that change how prepare() treats a clip; mode 2 needs no special
// case there.
constexpr int32_t kQvxcCountFileDerived = 1;
constexpr int32_t kQvxcCountBoth = 3;

// With tag "file", 40 percent and detail "12/30" the result is "[file] 40% 12/30"; the last
// percent sign after %2 is literal text.
QString formatLabelForProgress(const QString& tag, int percent, const QString& detail) {
    if (detail.isEmpty()) return QStringLiteral("[%1] %2%").arg(tag).arg(percent);
    return QStringLiteral("[%1] %2% %3").arg(tag).arg(percent).arg(detail);
}

// Measures speed between two calls: the first call only starts the timer and sets the mark, and a
// later one logs the frames gained since then. Going from frame 100 to 160 in 500 ms gives 60 *
// 1000 / 500 = 120 frames per second.
void LogActualFpsSample(QElapsedTimer* timer, int32_t* frameMark, int32_t doneFrames, bool force) {
    if (timer == nullptr || frameMark == nullptr) return;
    if (!timer->isValid()) {
        timer->start();
        *frameMark = doneFrames;
        return;
    }
    // Without new frames there is nothing to measure; mark and timer stay as they are, so the
    // interval keeps growing.
    if (*frameMark >= doneFrames) return;
    const qint64 elapsed = timer->elapsed();
    // A zero interval is refused even when forced, because it is the divisor below. One under 250
    // ms waits for more frames unless forced, which avoids jumpy figures from tiny samples.
    if (elapsed <= 0 || (elapsed < 250 && !force)) return;
    LogBuilder(Logger::Info) << "EXPORT_ACTUAL_FPS: "
                             << static_cast<double>(doneFrames - *frameMark) * 1000.0 / static_cast<double>(elapsed);
    // Timer and mark move together, so the next sample covers just the frames and the time after
    // this one.
    timer->restart();
    *frameMark = doneFrames;
}

// The zero timer fires from the event loop. QCoreApplication::exit does nothing while no loop is
// running, so a run that finishes before the loop starts still ends the process once it does, and
// a calling slot can return first.
void RequestAppExitLater(int32_t code) {
    QTimer::singleShot(0, QCoreApplication::instance(), [code]() { QCoreApplication::exit(code); });
}

// Used for the log line in start(); 0 and unknown numbers both read "default".
QString qvxcModeWord(int32_t mode) {
    switch (mode) {
        case 1: return QStringLiteral("file-derived");
        case 2: return QStringLiteral("decoder");
        case 3: return QStringLiteral("both");
        default: return QStringLiteral("default");
    }
}

// A clip cut short inside a frame exports the whole frames before the cut: the note that says so
// when the job's range runs up to the cut; empty otherwise. input is the clip as given.
QString cutShortNote(const QString& input, const ExportItem& item) {
    // The error_code form reports a failed size query here instead of throwing out of prepare().
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(item.filePath, error);
    const uint64_t frameSize = core::qvxc::frameSizeBytes(static_cast<uint32_t>(item.sourceWidth),
                                                          static_cast<uint32_t>(item.sourceHeight));
    // An unreadable size counts as no partial frame, so it yields no note rather than a false one.
    const uint64_t partial = error ? 0 : core::qvxc::partialFrameBytes(fileSize, frameSize);
    // The cut lies just after the last whole frame, so it matters only to a range that reaches
    // that frame. With 100 whole frames, an end of 99 gets the note, naming frame 100 as the
    // broken one, while an end of 50 does not.
    if (partial == 0 || item.range.end != item.frameCount - 1) return {};
    // One pass over the text: a clip's path may hold "%2" of its own.
    return QStringLiteral("note: %1: the file ends inside frame %2 (%3 of its %4 bytes); exporting frames %5-%6")
        .arg(input, QString::number(item.frameCount), QString::number(partial), QString::number(frameSize),
             QString::number(item.range.start), QString::number(item.range.end));
}

// Whether the row's encoder can be opened now (rows without a video codec always can).
bool rowCodecUsableNow(const ExportFormat& row) {
    switch (row.codec) {
        case 1: return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::CodecType::H264);
        case 2: return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::CodecType::H265);
        case 3:
            // Rows 9 and 10 share codec 3 with the other ProRes rows but have a probe of their
            // own; its argument is true for row 10 alone.
            if (row.id == 9 || row.id == 10) return FFmpegEncoder::IsProres4444Supported(row.id == 10);
            return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::CodecType::ProRes);
        default: return true;
    }
}

}  // namespace

HeadlessExportRunner::HeadlessExportRunner(const HeadlessExportOptions& options, QObject* parent)
    : QObject(parent), options(options) {}

HeadlessExportRunner::~HeadlessExportRunner() = default;

// Maps a --format word to its row in kExportFormats, or -1 when no alias matches. The word is
// trimmed and lower-cased and must then match whole: " HEVC " becomes "hevc" and gives row 2,
// while "hevc10" gives -1.
int HeadlessExportRunner::codecIndexFromFormat(const QString& format) {
    // The numbers index kExportFormats, so a change in that table's order must be carried over
    // here. Aliases must be lower case, as the word is lowered before the comparison, and an entry
    // with fewer than three is filled up with nullptr.
    static const struct {
        int row;
        const char* aliases[3];
    } kAliases[] = {
        {0, {"dng", "dng-sequence", "dng-legacy"}},   {1, {"mp4", "h264", "h.264"}},
        {2, {"h265", "h.265", "hevc"}},               {3, {"prores-hq", "prores_422_hq", nullptr}},
        {4, {"prores-lt", "prores_422_lt", nullptr}}, {5, {"dng-standard", "standard-dng", nullptr}},
        {6, {"qvxc", "qvxc-clip", "qvxc_clip"}},      {7, {"prores-proxy", "prores_422_proxy", nullptr}},
        {8, {"prores", "prores-422", "prores_422"}},  {9, {"prores-4444", "prores_4444", nullptr}},
        {10, {"prores-4444xq", "prores_4444_xq", nullptr}}, {11, {"h264-mov", "h.264-mov", nullptr}},
        {12, {"h265-mov", "h.265-mov", "hevc-mov"}},
    };
    const QString word = format.trimmed().toLower();
    for (const auto& entry : kAliases) {
        for (const char* alias : entry.aliases) {
            // The null test has to come first, so that the padding entries are never compared as
            // text.
            if (alias != nullptr && word == QLatin1String(alias)) return entry.row;
        }
    }
    return -1;
}

// Tells whether this machine can encode the row, and puts the reason in error when it cannot. It
// asks the encoder at run time, since a row in the table does not prove that a working encoder is
// installed.
bool HeadlessExportRunner::validateRuntimeFormatSupport(int index, QString& error) const {
    // Bounds come first because the index is used on the table right after.
    if (index < 0 || index >= ui::kExportFormatCount) {
        error = QStringLiteral("Unsupported export format index: %1").arg(index);
        return false;
    }
    const ExportFormat& row = kExportFormats[static_cast<size_t>(index)];
    // The two 4444 rows are tested apart: the candidate list further down is asked for ProRes as a
    // whole and would not show that this particular profile is missing.
    if ((index == 9 || index == 10) && (!row.available || (row.isVideo && !rowCodecUsableNow(row)))) {
        error = QStringLiteral("Selected format is currently unavailable on this machine: %1.").arg(row.displayName);
        return false;
    }
    // A row that is not video, or has no codec, needs no encoder, so it passes without a probe.
    if (!row.isVideo || row.codec == 0) return true;
    const FFmpegEncoder::CodecType type = row.codec == 3   ? FFmpegEncoder::CodecType::ProRes
                                          : row.codec == 2 ? FFmpegEncoder::CodecType::H265
                                                           : FFmpegEncoder::CodecType::H264;
    // An empty list is the sign that no encoder can be used. The result is logged before it is
    // judged, so the log shows the probe for accepted and refused formats alike.
    const std::vector<std::string> candidates = FFmpegEncoder::GetSupportedCodecCandidates(type);
    std::string list;
    for (const auto& name : candidates) list += (list.empty() ? "" : ",") + name;
    LogBuilder(Logger::Info) << "HeadlessExportRunner: format probe display=" << row.displayName.toStdString()
                             << " available=" << (candidates.empty() ? 0 : 1)
                             << " candidates=" << (candidates.empty() ? std::string("(none)") : list);
    if (candidates.empty()) {
        error = QStringLiteral(
                    "Selected format is currently unavailable on this machine: %1. No usable encoder candidate was "
                    "detected at runtime.")
                    .arg(row.displayName);
        return false;
    }
    return true;
}

// Opens the clip just long enough to learn its frame count and size, fits the requested range to
// it and copies the picture options over. The item is written only after the last check, so a
// refused clip leaves it untouched, and each return after a successful open closes the decoder
// first. The format, bitrate and output size are added by prepare().
bool HeadlessExportRunner::buildExportItem(const std::string& input, ExportItem& item, QString& error) const {
    // The messages leave the input out: a failure line names it first (refusedInput). The path
    // stays in bytes down to the decoder: a name need not be UTF-8.
    std::error_code absoluteError;
    // Normalising works on the text alone: "/v/x/../a.qvxc" becomes "/v/a.qvxc" without a look at
    // the disk. If no absolute path can be formed, the input is used as given.
    const std::filesystem::path absolute = std::filesystem::absolute(input, absoluteError).lexically_normal();
    const std::string path = absoluteError ? input : absolute.string();
    // Access is checked before the type and the open, so a path that cannot be read is told as
    // that and not as a decoder failure.
    if (const QString problem = inputAccessProblem(path); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    if (!core::IsSupportedSourcePath(path)) {
        error = QStringLiteral("Input is not a supported RAW source");
        return false;
    }
    auto decoder = core::CreateDecoderForSource(path);
    // A missing decoder and a failed open end the same way; the order of the test keeps open()
    // from being called on null.
    if (!decoder || !decoder->open(path)) {
        error = inputOpenFailure(decoder.get());
        return false;
    }
    const long long frameCount = decoder->getFrameCount();
    if (frameCount < 1) {
        error = QStringLiteral("Input file has no decodable frames");
        decoder->close();
        return false;
    }
    // The last index is one below the count, so 100 frames give 99. It is capped at INT32_MAX
    // because the range is held in plain ints.
    const int last = static_cast<int>(std::min<long long>(frameCount - 1, INT32_MAX));
    // A range asked for must lie in the clip; only an end past the last frame means "to the end".
    const QString frames = QStringLiteral("%1 frames: 0-%2").arg(frameCount).arg(last);
    // With 100 frames a start of 99 is accepted and 100 is refused, as no frame would be left to
    // export.
    if (options.rangeStart > last) {
        error = QStringLiteral("--range-start %1 is past the last frame (%2)").arg(options.rangeStart).arg(frames);
        decoder->close();
        return false;
    }
    // Only an end that was really given is compared: start 50 with end 20 is refused, start 50
    // with end -1 runs to the last frame.
    if (options.rangeEnd >= 0 && options.rangeEnd < options.rangeStart) {
        error = QStringLiteral("--range-start %1 is after --range-end %2 (%3)")
                    .arg(options.rangeStart)
                    .arg(options.rangeEnd)
                    .arg(frames);
        decoder->close();
        return false;
    }
    // After the checks above this gives 0 <= start <= end <= last. For 100 frames, -5 and 500
    // become 0 and 99.
    const int start = options.rangeStart < 0 ? 0 : options.rangeStart;
    const int end = options.rangeEnd < 0 ? last : std::min(options.rangeEnd, last);

    item.filePath = path;
    item.fileName = std::filesystem::path(path).filename().string();
    item.range = MyPoint{start, end};
    item.rangeInitialized = true;
    item.outputDir = options.outputPath;
    item.sourceWidth = decoder->getWidth();
    item.sourceHeight = decoder->getHeight();
    item.frameCount = frameCount;
    UIParams& ui = item.uiParams;
    ui.fExposureCompensation = static_cast<float>(options.exposure);
    ui.nLightness = options.lightness;
    ui.fContrast = static_cast<float>(options.contrast);
    ui.fSaturation = static_cast<float>(options.saturation);
    // The value alone cannot show whether the option was given, so the flag decides; without it
    // the neutral 6500 applies, and likewise 0 for the tint.
    ui.nWB = options.whiteBalanceSet ? options.whiteBalance : 6500;
    ui.fTint = options.tintSet ? static_cast<float>(options.tint) : 0.0f;
    // A negative rate becomes 0, here and in the precise copy, so the two fields agree up to float
    // rounding.
    ui.fFPS = static_cast<float>(std::max(options.fps, 0.0));
    item.preciseFps = std::max(options.fps, 0.0);  // the float cannot hold 24000/1001
    // Out-of-range speeds are pulled in rather than refused: 0.5 becomes 1 and 32 becomes 16. The
    // squeeze factor below is treated the same way, so 3.0 becomes 2.5.
    ui.playbackSpeedFactor = static_cast<float>(std::clamp(options.speed, 1.0, 16.0));
    ui.playbackOrder = options.reverse ? 1 : 0;
    ui.anamorphicDirection = options.anamorphicDirection;
    ui.anamorphicSqueezeFactor = static_cast<float>(std::clamp(options.anamorphicFactor, 1.0, 2.5));
    item.profile = QString::fromStdString(options.profile).trimmed().toLower().toStdString();
    // Any negative value is folded into the single "not given" value -1, and the top is capped: 7
    // becomes 3.
    item.quality = options.quality < 0 ? -1 : std::min(options.quality, 3);
    decoder->close();
    return true;
}

// Does all the checking that can be done before an export starts, the cheap option checks first
// and the opening of clips after them. On false, error holds the reason, and refusedClip names the
// clip when one clip is to blame. On true, the manager is configured and connected, and start()
// may be called.
bool HeadlessExportRunner::prepare(QString& error) {
    if (options.inputs.empty()) {
        error = QStringLiteral("Headless export requires at least one input .qvxc file.");
        return false;
    }
    const QString outputPath = fileNameText(options.outputPath);
    if (outputPath.trimmed().isEmpty()) {
        error = QStringLiteral("Headless export requires --out <output-path>.");
        return false;
    }
    const QString format = fileNameText(options.format);
    const int row = codecIndexFromFormat(format);
    if (row < 0) {
        error = QStringLiteral("Unsupported --format value: %1").arg(format);
        return false;
    }
    // The callee has already filled error, so there is nothing to add here.
    if (!validateRuntimeFormatSupport(row, error)) return false;
    // True when exactly one of the two is positive: 1920 with 0 is refused, while 0 with 0 keeps
    // the source size.
    if ((options.exportWidth > 0) != (options.exportHeight > 0)) {
        error = options.exportWidth > 0
                    ? QStringLiteral("--export-width %1 needs --export-height (give both, or neither for the source size)")
                          .arg(options.exportWidth)
                    : QStringLiteral("--export-height %1 needs --export-width (give both, or neither for the source size)")
                          .arg(options.exportHeight);
        return false;
    }
    const ExportFormat& formatRow = kExportFormats[static_cast<size_t>(row)];
    if (options.exportWidth > 0 && formatRow.isVideo && formatRow.codec >= 1 && formatRow.codec <= 3) {
        // The table counts codecs from 1, with 0 for none, so one less gives the encoder's enum
        // value. The test above holds the result within 0 to 2.
        const auto codec = static_cast<FFmpegEncoder::CodecType>(formatRow.codec - 1);
        const auto [width, height] = EncoderFrameSize(codec, options.exportWidth, options.exportHeight);
        // This only tells the user; the items and the manager still receive the size as it was
        // asked for.
        if (width != options.exportWidth || height != options.exportHeight) {
            notes.push_back(QStringLiteral("note: export size %1x%2 becomes %3x%4 (%5)")
                                .arg(options.exportWidth)
                                .arg(options.exportHeight)
                                .arg(width)
                                .arg(height)
                                .arg(codec == FFmpegEncoder::H264
                                         ? QStringLiteral("H.264 takes widths that are a multiple of 4 and even heights")
                                         : QStringLiteral("the encoder takes even widths and heights")));
            LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << notes.back().toStdString();
        }
    }

    items.clear();
    items.reserve(options.inputs.size());
    // Trimmed before the checks, so " .. " is refused like ".." and a name of blanks counts as not
    // given.
    const QString outputName = fileNameText(options.outputName).trimmed();
    // "." and ".." name no file of their own (the export would be a hidden "._<time>"); the
    // render settings dialog refuses them too.
    if (outputName == QLatin1String(".") || outputName == QLatin1String("..")) {
        error = QStringLiteral("--output-name %1: Invalid file name. It cannot be \".\" or \"..\"").arg(outputName);
        return false;
    }
    // Nor a path: its separators would become "_", and "./take" a hidden "._take_<time>".
    if (outputName.contains(QLatin1Char('/')) || outputName.contains(QLatin1Char('\\'))) {
        error = QStringLiteral("--output-name %1: an output name is a name, not a path; it cannot hold \"/\" or a "
                               "backslash")
                    .arg(outputName);
        return false;
    }
    // One bad clip refuses the whole batch. No export has begun at this point, so nothing is left
    // half done.
    for (const std::string& input : options.inputs) {
        ExportItem item;
        if (!buildExportItem(input, item, error)) {
            refusedClip = fileNameText(input);
            return false;
        }
        // The run-wide settings go on top of what the clip itself supplied; the row was resolved
        // once, above, and is the same for all items.
        item.formatIndex = row;
        item.bitrate = options.bitrate;
        // The pair check lets two negative sizes through, and they become 0 here, the same as
        // giving none.
        item.outputWidth = std::max(options.exportWidth, 0);
        item.outputHeight = std::max(options.exportHeight, 0);
        // With several clips a single name would have to serve all of their outputs, so it is left
        // unused then.
        if (options.inputs.size() == 1 && !outputName.isEmpty()) {
            item.outputName = fileNameBytes(outputName);
            item.useOutputName = true;
        }
        // A name the export could not complete is refused before anything is written. Counted
        // both ways, a trimmed clip also has its decoder-counted copy, "<name>.decoder.qvxc".
        ExportItem longestName = item;
        // Works on the copy, so the longer extension serves the length check alone and the item
        // keeps its own.
        if (row == kQvxcClipRow && options.qvxcCountMode == kQvxcCountBoth) {
            longestName.containerExt = kQvxcComparisonCopyExtension;
        }
        // An empty result means the name fits; otherwise it is the text of the refusal.
        if (const std::string tooLong = CheckExportNameLength(longestName, options.rawCorrection); !tooLong.empty()) {
            // --output-name names a single clip's export only.
            const QString advice = options.inputs.size() == 1
                                       ? QStringLiteral("give a shorter --output-name")
                                       : QStringLiteral("export it alone with a shorter --output-name");
            // When the name came from the option, the option is at fault and no clip is named.
            // Otherwise the name does not come from --output-name, so the clip is recorded along
            // with advice on how to shorten it.
            if (item.useOutputName) {
                error = QStringLiteral("--output-name: %1").arg(fileNameText(tooLong));
            } else {
                error = QStringLiteral("%1 (%2)").arg(fileNameText(tooLong), advice);
                refusedClip = fileNameText(input);
            }
            return false;
        }
        // Counting from the file's size, the trimmed clip refuses such a clip, and says why.
        const bool fileCounted = row == kQvxcClipRow && (options.qvxcCountMode == kQvxcCountFileDerived ||
                                                         options.qvxcCountMode == kQvxcCountBoth);
        if (const QString note = cutShortNote(fileNameText(input), item); !note.isEmpty() && !fileCounted) {
            notes.push_back(note);
            LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << fileNameBytes(note);
        }
        // Items are added in the order of options.inputs, one for each, which is what lets
        // clipOf() use one file index on both lists.
        items.push_back(std::move(item));
    }

    // Created only after the clips have passed, so a refused clip leaves no manager behind for
    // start() to run.
    manager = new ExportManager(nullptr, this);
    // Just the switch and the threshold follow the options; hot and dead pixels are both asked for
    // whatever was given.
    manager->badPixelParams.enabled = options.badPixelCorrection;
    manager->badPixelParams.detectHot = true;
    manager->badPixelParams.detectDead = true;
    manager->badPixelParams.threshold = options.badPixelThreshold;

    if (options.rawCorrection) {
        // Trimming is for this test only, so that blanks count as missing; the file is loaded by
        // the path exactly as given.
        if (QString::fromStdString(options.rawCalibPath).trimmed().isEmpty()) {
            error = QStringLiteral("RAW correction requires --raw-calib <file.bin>.");
            return false;
        }
        auto corrector = std::make_shared<core::CalibrationRawCorrector>();
        std::string loadError;
        if (!corrector->loadCalibrationFile(options.rawCalibPath, &loadError)) {
            error = QStringLiteral("Failed to load RAW calibration: %1").arg(fileNameText(loadError));
            return false;
        }
        corrector->setEnabled(true);
        corrector->setHalfFieldServoEnabled(options.rawServoEnabled);
        // 2 forces the servo and 0 turns it off; any other number, not just 1, means auto.
        corrector->setHalfFieldServoMode(options.rawServoMode == 2   ? core::HalfFieldServoMode::Force
                                         : options.rawServoMode != 0 ? core::HalfFieldServoMode::Auto
                                                                     : core::HalfFieldServoMode::Off);
        // The manual ISO is passed on only when the automatic one is off, so the two settings
        // cannot compete.
        if (options.rawAutoIso) {
            corrector->setAutoIso(true);
        } else {
            corrector->setAutoIso(false);
            corrector->setManualIso(options.rawManualIso);
        }
        // Handed over once it is loaded and fully set up; a calibration that fails to load never
        // reaches the manager.
        manager->setRawPostProcessor(corrector);
    }

    manager->SetOutPath(outputPath, items.size() >= 2, 0);
    manager->SetExportItems(items);
    // Without a requested size the manager's own width and height are left alone.
    if (options.exportWidth > 0 && options.exportHeight > 0) {
        manager->exportWidth = options.exportWidth;
        manager->exportHeight = options.exportHeight;
    }
    manager->qvxcCountMode = options.qvxcCountMode;
    // Connected before start() can run the manager, so that no early target, error or completion
    // is missed.
    connect(manager, &ExportManager::SendExportTarget, this, &HeadlessExportRunner::onExportTarget);
    connect(manager, &ExportManager::SendSaveSig, this, &HeadlessExportRunner::onFileProgress);
    connect(manager, &ExportManager::SendSaveAllSig, this, &HeadlessExportRunner::onOverallProgress);
    connect(manager, &ExportManager::SendExportError, this, &HeadlessExportRunner::onExportError);
    connect(manager, &ExportManager::SendFileCompleted, this, &HeadlessExportRunner::onFileCompleted);
    // A run that stops early (a full disk cancels the rest of the queue) completes fewer files
    // than it was given; its end must still end the process.
    connect(manager, &ExportManager::SendExportFinished, this, &HeadlessExportRunner::onExportFinished);
    return true;
}

// Needs a successful prepare(): without a manager the run ends at once with code 2. After that the
// method mostly logs the setup, and the work begins with its last line.
void HeadlessExportRunner::start() {
    if (manager == nullptr) {
        finish(2);
        return;
    }
    // Set before the manager is started, because interrupt() uses it to choose between ending the
    // run itself and asking the manager to cancel.
    started = true;
    LogBuilder(Logger::Info) << "HeadlessExportRunner: start format=" << options.format << " files=" << items.size()
                             << " out=" << options.outputPath;
    LogBuilder(Logger::Info) << "[HeadlessExportRunner::start] target fps=" << (options.fps > 0 ? options.fps : 24.0);
    const int row = codecIndexFromFormat(QString::fromStdString(options.format));
    if (row >= 0) {
        const ExportFormat& format = kExportFormats[static_cast<size_t>(row)];
        // Probed again for the log only; an unavailable result here does not stop the run.
        const bool available = format.available && (!format.isVideo || rowCodecUsableNow(format));
        LogBuilder(Logger::Info) << "HeadlessExportRunner: runtime format support display="
                                 << format.displayName.toStdString() << " available=" << (available ? 1 : 0);
    }
    if (row == kQvxcClipRow) {
        LogBuilder(Logger::Info) << "HeadlessExportRunner: qvxc count-mode="
                                 << qvxcModeWord(options.qvxcCountMode).toStdString();
    }
    // An invalid timer makes the first progress report just start the measurement. The mark of -1
    // tells onFileCompleted() that no frame count has been seen yet.
    fpsTimer.invalidate();
    fpsFrameMark = -1;
    manager->startPause();
}

// Takes the first interruption and ignores later ones, as well as any that come after the end. A
// run that has started is not ended here: the manager is asked to cancel, and the runner waits for
// its signals so that an output already whole can be finished and named.
void HeadlessExportRunner::interrupt(const QString& what) {
    if (finished || !interruption.isEmpty()) return;
    interruption = what;
    // Nothing is running that could signal an end later, so the runner has to finish by itself.
    if (!started || manager == nullptr) {
        LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << what.toStdString() << "; cancelling the run";
        finish(2);
        return;
    }
    // Said once the manager has decided: whether the output in hand was whole is known only then.
    // The run's end (the last completion, or SendExportFinished) finishes the runner.
    wholeAtSignal = manager->cancelRun();
    // Indexes start at 0. Of three files, 2 means the last output was whole and nothing remains to
    // cancel, 1 means file 2 is cancelled, and -1 means that no output was whole.
    if (wholeAtSignal < 0) {
        LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << what.toStdString() << "; cancelling the run";
    } else if (wholeAtSignal + 1 >= static_cast<int>(items.size())) {
        LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << what.toStdString()
                                    << " while the last output was being finished; letting it finish";
    } else {
        LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << what.toStdString() << " while the output of file="
                                    << wholeAtSignal
                                    << " was being finished; letting it finish, and cancelling the rest of the run";
    }
}

// Ends the run once; further calls return at once. The code passed in comes from the completed
// files, and an interruption may still raise it to 2.
void HeadlessExportRunner::finish(int32_t code) {
    if (finished) return;
    finished = true;
    if (!interruption.isEmpty()) {
        // Nothing was cancelled when the output a signal let finish was the run's last.
        const bool lastWasWhole = wholeAtSignal >= 0 && wholeAtSignal + 1 >= static_cast<int>(items.size());
        // Whole at the signal is not enough: the file must also have been reported as a success,
        // since finishing or naming it could still fail. Only then is it told as complete.
        if (wholeAtSignal >= 0 && succeededFiles.count(wholeAtSignal) != 0) {
            const QString path = targets[wholeAtSignal];
            finishedAtSignalText =
                lastWasWhole
                    ? interruption + QStringLiteral(" while the last output was being finished; it is complete as ") +
                          path
                    : clipOf(wholeAtSignal) +
                          QStringLiteral(": the signal came while its output was being finished; it is complete as ") +
                          path;
            LogBuilder(Logger::Warning) << "HeadlessExportRunner: " << fileNameBytes(finishedAtSignalText);
        }
        // Three outcomes: a signal during the last output changed nothing, so the code stands;
        // with code 0 and all files completed it came too late to matter; otherwise the run was
        // cut short, which gives code 2 and one failure without a clip name, as it concerns the
        // whole run.
        if (lastWasWhole) {
            interruption.clear();
        } else if (code == 0 && completedFiles >= static_cast<int32_t>(items.size())) {
            interruption.clear();  // every file was whole before the signal counted
        } else {
            code = 2;
            failures.push_back({QString(), interruption});
        }
    }
    delete manager;
    manager = nullptr;
    // Kept as the run's result, since the exit requested below happens only when the event loop
    // gets to it.
    exitCode = code;
    LogBuilder(Logger::Info) << "HeadlessExportRunner: finish exitCode=" << code;
    RequestAppExitLater(code);
}

void HeadlessExportRunner::printProgressLine(const QString& text) {
    LogBuilder(Logger::Info) << "HeadlessExportRunner: " << text.toStdString();
}

void HeadlessExportRunner::onExportTarget(int fileIndex, const QString& outdir) {
    LogBuilder(Logger::Info) << "HeadlessExportRunner: target file=" << fileIndex << " " << fileNameBytes(outdir);
    targets[fileIndex] = outdir;  // a later one is the name the output got
}

// Logs a line only when the percentage changes, however often the manager reports. The label is
// expected to begin with a frame count, as in "120/500", from which 120 feeds the speed sample; a
// label of another shape is still printed but gives no sample.
void HeadlessExportRunner::onFileProgress(int percent, const QString& label, int elapsedSec, int remainSec) {
    if (percent == lastFilePercent) return;
    lastFilePercent = percent;
    const QStringList parts = label.split(QLatin1Char('/'));
    if (parts.size() >= 2) {
        bool ok = false;
        const int done = parts[0].trimmed().toInt(&ok);
        // Reaching 100 percent forces a sample, so frames gained in a last stretch shorter than
        // 250 ms can still be logged.
        if (ok && done >= 0) LogActualFpsSample(&fpsTimer, &fpsFrameMark, done, percent >= 100);
    }
    const QString detail = QStringLiteral("%1 elapsed=%2 remain=%3").arg(label).arg(elapsedSec).arg(remainSec);
    printProgressLine(formatLabelForProgress(QStringLiteral("file"), percent, detail));
}

// Has its own last percentage, so lines for the whole run and for the current file do not suppress
// each other.
void HeadlessExportRunner::onOverallProgress(int percent, int, int elapsedSec, int remainSec) {
    if (percent == lastAllPercent) return;
    lastAllPercent = percent;
    const QString detail = QStringLiteral("elapsed=%1 remain=%2").arg(elapsedSec).arg(remainSec);
    printProgressLine(formatLabelForProgress(QStringLiteral("all"), percent, detail));
}

// Prefers the path as typed on the command line to the absolute one in the item, so messages show
// what the user entered. A negative or out-of-range index gives an empty name.
QString HeadlessExportRunner::clipOf(int fileIndex) const {
    if (fileIndex < 0) return QString();
    const auto index = static_cast<size_t>(fileIndex);
    if (index < options.inputs.size()) return fileNameText(options.inputs[index]);
    return index < items.size() ? fileNameText(items[index].filePath) : QString();
}

// Records the error without ending the run. An index below 0 concerns the whole run and goes
// straight to failures; an error of one file waits in firstErrors until that file completes or the
// run stops, so the file gets a single failure entry. The exit code stays 2 from here on, whatever
// succeeds later.
void HeadlessExportRunner::onExportError(int fileIndex, const QString& message) {
    LogBuilder(Logger::Error) << "HeadlessExportRunner: error file=" << fileIndex << " " << fileNameBytes(message);
    exitCode = 2;
    if (fileIndex < 0) {
        failures.push_back({QString(), message});
    } else {
        firstErrors.emplace(fileIndex, message);  // the first cause stays
    }
}

void HeadlessExportRunner::onFileCompleted(int fileIndex, bool success) {
    if (finished) return;
    if (fpsFrameMark >= 0) LogActualFpsSample(&fpsTimer, &fpsFrameMark, fpsFrameMark + 1, true);
    LogBuilder(Logger::Info) << "HeadlessExportRunner: done file=" << fileIndex << " success=" << (success ? 1 : 0);
    // Two sets are needed: endedFiles shows onExportFinished() which files were never reached, and
    // succeededFiles tells finish() whether the output that was whole at the signal really got
    // done.
    endedFiles.insert(fileIndex);
    if (success) succeededFiles.insert(fileIndex);
    if (!success) exitCode = 2;
    // A job the interruption cancelled is told by the one "interrupted" line.
    const auto error = firstErrors.find(fileIndex);
    // After an interruption, a failed file is still listed if it had an error of its own.
    if (!success && (interruption.isEmpty() || error != firstErrors.end())) {
        failures.push_back(
            {clipOf(fileIndex), error != firstErrors.end() ? error->second : QStringLiteral("Export failed")});
    }
    ++completedFiles;
    // The last completion ends the run; exitCode is already 2 if an earlier file failed.
    if (completedFiles >= static_cast<int32_t>(items.size())) finish(exitCode);
}

// After a normal run the last completion has already finished the runner, and this returns at
// once. Otherwise the queue stopped early, and each file without a completion is reported. If five
// files were given and the run stopped after index 2 completed, files 3 and 4 are added here.
void HeadlessExportRunner::onExportFinished() {
    if (finished) return;
    LogBuilder(Logger::Warning) << "HeadlessExportRunner: run ended after " << completedFiles << " of "
                                << items.size() << " files";
    // An interruption skips the loop altogether, because finish() adds one entry that stands for
    // all the cancelled files.
    for (size_t i = 0; i < items.size() && interruption.isEmpty(); ++i) {
        const int fileIndex = static_cast<int>(i);
        if (endedFiles.count(fileIndex) != 0) continue;
        const auto error = firstErrors.find(fileIndex);
        failures.push_back(
            {clipOf(fileIndex),
             error != firstErrors.end()
                 ? error->second
                 : QStringLiteral("Not exported: the run stopped before this file")});
    }
    // Fewer files completed than were given, so the code is 2 even if each completed one
    // succeeded.
    finish(2);
}

}  // namespace quorvex::app
