/*
 * Corrects raw GRBG frames with a loaded calibration and can run the half-field servo as well or
 * alone. A load parses the file first, then swaps the shared calibration in under settingsMutex_;
 * each frame takes a snapshot of calibration, ISO group and mode under that mutex and then works
 * without it. With the calibration correction on, a frame of suitable layout tries the fused float
 * path, and otherwise, or if that fails, the per-channel path with a cached noise plane. With the
 * servo alone it takes a 16-bit path. Where both are held, workspaceMutex_ is locked before
 * settingsMutex_.
 */
#include "core/raw/calibration_raw_corrector.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>

#include "core/raw/calibration_file_reader.h"
#include "core/raw/calibration_noise_plane.h"
#include "core/raw/channel_fpn_correction.h"
#include "core/raw/correction_white_level.h"
#include "core/raw/field_servo_config.h"
#include "core/raw/field_servo_debug.h"
#include "core/raw/field_servo_integer.h"
#include "core/raw/fused_servo_correction.h"
#include "core/raw/half_field_servo_status.h"
#include "core/utils/logger.h"

namespace quorvex::core {
namespace {

// Identity of each successful load, unique across correctors, so caches and GPU table keys never
// mistake a new calibration for an old one that happened to live at the same address.
uint64_t nextCalibrationSerial() {
    // The increment comes before the return, so the first load gets 1 and 0 never stands for a
    // fresh one. The atomic keeps numbers distinct when several correctors load at once.
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

// Index of the ISO group closest to iso, limited to groups the calibration holds; with no
// calibration all five compete. The strict comparison gives ties to the lower ISO: 720 is 80 away
// from both 640 and 800 and yields index 1. With only groups 0 and 4 loaded, 800 is 400 away from
// ISO 400 and 800 away from 1600, so it yields 0.
int nearestGroup(int iso, const CalibrationData* data) {
    int best = -1;
    long bestDistance = 0;
    for (int group = 0; group < static_cast<int>(kIsoValues.size()); ++group) {
        if (data != nullptr && !data->groups.empty() && data->groups.count(group) == 0) continue;
        const long distance = std::labs(static_cast<long>(kIsoValues[group]) - iso);
        if (best < 0 || distance < bestDistance) {
            best = group;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// The workspace is set up once and reused by the fused path from frame to frame; the destructor
// resets it.
CalibrationRawCorrector::CalibrationRawCorrector() { correct_float_workspace_init(&workspace_); }

CalibrationRawCorrector::~CalibrationRawCorrector() { correct_float_workspace_reset(&workspace_); }

void CalibrationRawCorrector::setEnabled(bool enabled) {
    std::lock_guard lock(settingsMutex_);
    enabled_ = enabled;
}

bool CalibrationRawCorrector::enabled() const {
    std::lock_guard lock(settingsMutex_);
    return enabled_;
}

void CalibrationRawCorrector::setAutoIso(bool autoIso) {
    std::lock_guard lock(settingsMutex_);
    autoIso_ = autoIso;
}

bool CalibrationRawCorrector::autoIso() const {
    std::lock_guard lock(settingsMutex_);
    return autoIso_;
}

void CalibrationRawCorrector::setManualIso(int iso) {
    std::lock_guard lock(settingsMutex_);
    manualIso_ = iso;
    // Choosing an ISO by hand also ends automatic selection, otherwise a frame that carries its
    // own ISO would still override the choice.
    autoIso_ = false;
}

int CalibrationRawCorrector::manualIso() const {
    std::lock_guard lock(settingsMutex_);
    return manualIso_;
}

void CalibrationRawCorrector::setHalfFieldServoEnabled(bool enabled) {
    std::lock_guard lock(settingsMutex_);
    halfFieldServoEnabled_ = enabled;
}

bool CalibrationRawCorrector::halfFieldServoEnabled() const {
    std::lock_guard lock(settingsMutex_);
    return halfFieldServoEnabled_;
}

void CalibrationRawCorrector::setHalfFieldServoMode(HalfFieldServoMode mode) {
    std::lock_guard lock(settingsMutex_);
    halfFieldServoMode_ = mode;
}

HalfFieldServoMode CalibrationRawCorrector::halfFieldServoMode() const {
    std::lock_guard lock(settingsMutex_);
    return halfFieldServoMode_;
}

int CalibrationRawCorrector::lastHalfFieldServoStatus() const {
    std::lock_guard lock(settingsMutex_);
    return lastHalfFieldServoStatus_;
}

HalfFieldServoTiming CalibrationRawCorrector::lastHalfFieldServoTiming() const {
    std::lock_guard lock(settingsMutex_);
    return lastHalfFieldServoTiming_;
}

std::string CalibrationRawCorrector::calibrationPath() const {
    std::lock_guard lock(settingsMutex_);
    return calibrationPath_;
}

std::string CalibrationRawCorrector::calibrationIsoGroups() const {
    std::shared_ptr<const CalibrationData> data;
    {
        std::lock_guard lock(settingsMutex_);
        // Holding a reference is enough to format the text outside the lock: a loaded calibration
        // is never modified, and a new load replaces the pointer rather than the contents.
        data = calibration_;
    }
    std::string text;
    if (!data) return text;
    for (const auto& entry : data->groups) {
        if (!text.empty()) text += ", ";
        text += "group " + std::to_string(entry.first) + " (ISO " + std::to_string(kIsoValues[entry.first]) + ")";
    }
    return text;
}

// Reads the settings and the calibration without locking, so the caller must hold settingsMutex_.
// A frame ISO of 0 or less counts as unknown and falls back to the manual value even in automatic
// mode.
int CalibrationRawCorrector::selectIsoIndex(int frameIso) const {
    const int iso = (frameIso > 0 && autoIso_) ? frameIso : manualIso_;
    return nearestGroup(iso, calibration_.get());
}

int CalibrationRawCorrector::selectedIsoValue(int frameIso) const {
    std::lock_guard lock(settingsMutex_);
    return kIsoValues[selectIsoIndex(frameIso)];
}

// Combines the on/off switch with the chosen mode; the switch wins, and a mode other than Off or
// Auto is treated as Force. The caller must hold settingsMutex_.
HalfFieldServoMode CalibrationRawCorrector::effectiveModeLocked() const {
    if (!halfFieldServoEnabled_) return HalfFieldServoMode::Off;
    switch (halfFieldServoMode_) {
    case HalfFieldServoMode::Off: return HalfFieldServoMode::Off;
    case HalfFieldServoMode::Auto: return HalfFieldServoMode::Auto;
    default: return HalfFieldServoMode::Force;
    }
}

void CalibrationRawCorrector::setStatus(int status) const {
    std::lock_guard lock(settingsMutex_);
    lastHalfFieldServoStatus_ = status;
}

// Does all reading and parsing on local objects, so a failed load leaves the previous calibration,
// serial and path in use and frames are not held up by file access.
bool CalibrationRawCorrector::loadCalibrationFile(const std::string& path, std::string* error) {
    std::shared_ptr<const CalibrationData> loaded;
    try {
        ZipEntryMap entries;
        {
            // The scope frees the archive bytes before the coefficients are built; the entries
            // keep their own data.
            const std::vector<uint8_t> bytes = readCalibrationFileBytes(path);
            entries = readZipLocalEntries(bytes.data(), bytes.size());
        }
        loaded = std::make_shared<const CalibrationData>(buildCalibrationFromEntries(entries));
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = failure.what();
        LogBuilder(Logger::Error) << "CalibrationRawCorrector: load failed error=" << failure.what();
        return false;
    }

    std::ostringstream groups;
    for (const auto& entry : loaded->groups) {
        if (entry.first != loaded->groups.begin()->first) groups << ", ";
        groups << "group=" << entry.first << "(ISO=" << kIsoValues[entry.first] << ")";
    }
    LogBuilder(Logger::Info) << "CalibrationRawCorrector: loaded size=" << 2 * static_cast<int64_t>(loaded->ch_w)
                             << "x" << 2 * static_cast<int64_t>(loaded->ch_h) << " half=" << loaded->half
                             << " iso_groups=[" << groups.str() << "]";

    // Drawn only after a successful parse, then stored under the same lock as the calibration so
    // the two always change together.
    const uint64_t serial = nextCalibrationSerial();
    std::lock_guard lock(settingsMutex_);
    calibration_ = std::move(loaded);
    calibrationSerial_ = serial;
    calibrationPath_ = path;
    if (error != nullptr) error->clear();
    return true;
}

// enabled() covers only the calibration correction, but frames also need processing when just the
// servo is on.
bool CalibrationRawCorrector::isEnabled() const {
    if (enabled()) return true;
    return halfFieldServoEnabled();
}

// Chooses where samples are read and written so that a source buffer of sufficient size is never
// overwritten. Such a source is read each time, so processing a frame again starts from the
// original samples instead of correcting twice. Without one, the frame's own data is corrected in
// place.
CalibrationRawCorrector::Planes CalibrationRawCorrector::correctionPlanes(RawFrame& frame, size_t sampleCount) {
    const std::shared_ptr<SampleBuffer>& source = frame.sourceData;
    if (source && source->size() >= sampleCount) {
        if (frame.data == source || !frame.data || frame.data->size() < sampleCount) {
            // The frame's data is the source itself, missing or too short, so it gets a private
            // copy to be corrected in place.
            frame.data = std::make_shared<SampleBuffer>(*source);
            return {frame.data->data(), frame.data->data()};
        }
        return {source->data(), frame.data->data()};
    }
    return {frame.data->data(), frame.data->data()};
}

bool CalibrationRawCorrector::process(RawFrame& frame) { return processFrame(frame, nullptr); }

bool CalibrationRawCorrector::processOnWorkers(RawFrame& frame, RowWorkers& workers) {
    return processFrame(frame, &workers);
}

// Returns whether a correction ran through. The workers, null when called from process(), are used
// by the fused path only.
bool CalibrationRawCorrector::processFrame(RawFrame& frame, RowWorkers* workers) {
    std::shared_ptr<const CalibrationData> data;
    int group = 0;
    bool fpnEnabled = false;
    HalfFieldServoMode mode = HalfFieldServoMode::Off;
    {
        std::lock_guard lock(settingsMutex_);
        if (!frame.data) return false;
        data = calibration_;
        group = selectIsoIndex(frame.metadata.iso);
        fpnEnabled = enabled_;
        mode = effectiveModeLocked();
        // Reset for each frame, so one that is turned away early does not show the previous
        // frame's outcome.
        lastHalfFieldServoStatus_ = mode == HalfFieldServoMode::Off ? kHalfFieldServoNotRun : kHalfFieldServoNone;
    }

    if (fpnEnabled) {
        if (!data) return false;
        return processWithData(frame, data, group, mode, workers);
    }

    // Servo only, on the 16-bit samples.
    const uint32_t width = frame.width;
    const uint32_t height = frame.height;
    const size_t sampleCount = static_cast<size_t>(frame.stride) * height;
    if (mode == HalfFieldServoMode::Off || frame.metadata.bayerPattern != BayerPattern::GRBG || width < 16 ||
        width != frame.stride || height < 16 || width % 4 != 0 || height % 4 != 0 ||
        !(frame.metadata.whiteLevel > 0.0f) || frame.data->size() < sampleCount) {
        setStatus(kHalfFieldServoFailed);
        return false;
    }
    FieldServoConfig_t config = field_servo_default_config_c();
    config.enabled = 1;
    // Auto asks the servo to test the frame first, and Force skips that test. A debug status of 1
    // is recorded as bypassed and still counts as success.
    config.precheck = mode == HalfFieldServoMode::Auto ? 1 : 0;
    FieldServoDebug_t debug{};
    const Planes planes = correctionPlanes(frame, sampleCount);
    const int result = field_stream_servo_c(planes.source, planes.destination, static_cast<int>(height),
                                            static_cast<int>(width),
                                            static_cast<uint16_t>(correctionWhiteLevel(frame.metadata.whiteLevel)),
                                            &config, &debug);
    setStatus(result != 0 ? kHalfFieldServoFailed
                          : debug.status == 1 ? kHalfFieldServoBypassed : kHalfFieldServoApplied);
    return result == 0;
}

bool CalibrationRawCorrector::processWithData(RawFrame& frame, const std::shared_ptr<const CalibrationData>& data,
                                              int group, HalfFieldServoMode mode, RowWorkers* workers) const {
    if (!data) return false;
    // The group was picked from this same snapshot under one lock, so a load that finishes
    // meanwhile cannot make them disagree.
    const auto groupIt = data->groups.find(group);
    if (groupIt == data->groups.end()) return false;
    if (frame.metadata.bayerPattern != BayerPattern::GRBG) {
        Logger::log(Logger::Warning, "CalibrationRawCorrector: skip non-GRBG frame");
        return false;
    }
    const int64_t width = frame.width;
    const int64_t height = frame.height;
    const int64_t stride = frame.stride;
    // Even dimensions are required because each 2x2 cell supplies one sample to each of the four
    // channels.
    if (!frame.data || width <= 0 || height <= 0 || stride < width || width % 2 != 0 || height % 2 != 0) return false;
    const int64_t chW = width / 2;
    const int64_t chH = height / 2;
    if (data->ch_h <= 0 || data->ch_h < chH || data->half <= 0 || data->half > data->ch_h) {
        LogBuilder(Logger::Warning) << "CalibrationRawCorrector: skip size mismatch frame=" << width << "x" << height
                                    << " coeffChH=" << data->ch_h << " half=" << data->half;
        return false;
    }
    if (data->ch_w < chW) {
        LogBuilder(Logger::Warning) << "CalibrationRawCorrector: skip width mismatch chW=" << chW
                                    << " coeffChW=" << data->ch_w;
        return false;
    }
    // The frame is taken as the centre of the calibrated area, so the surplus must split evenly.
    // With 2000 calibrated channel columns and 1900 in the frame, the surplus of 100 gives cropX =
    // 50; a surplus of 101 would put the centre half a column off.
    if ((data->ch_w - chW) % 2 != 0 || (data->ch_h - chH) % 2 != 0) {
        LogBuilder(Logger::Warning) << "CalibrationRawCorrector: skip non-Bayer-aligned center crop frame=" << width
                                    << "x" << height << " coeff=" << 2 * static_cast<int64_t>(data->ch_w) << "x"
                                    << 2 * static_cast<int64_t>(data->ch_h);
        return false;
    }
    const int cropX = static_cast<int>((data->ch_w - chW) / 2);
    const int cropY = static_cast<int>((data->ch_h - chH) / 2);
    const size_t sampleCount = static_cast<size_t>(stride) * static_cast<size_t>(height);
    if (frame.data->size() < sampleCount) return false;
    const int white = correctionWhiteLevel(frame.metadata.whiteLevel);

    const bool fusable = stride == width && width % 4 == 0 && height % 4 == 0;
    // The frame is still corrected by the per-channel path, so a true return does not mean the
    // servo ran; the status tells.
    if (mode != HalfFieldServoMode::Off && !fusable) {
        setStatus(kHalfFieldServoFailed);
        LogBuilder(Logger::Warning) << "CalibrationRawCorrector: Servo requires a contiguous "
                                    << "four-pixel-aligned frame; applying FPN only";
    }

    const std::array<CoeffSet, 4>& channels = groupIt->second;
    const Planes planes = correctionPlanes(frame, sampleCount);
    if (fusable) {
        ChannelCoeffs_t coeffs[4];
        for (int ch = 0; ch < 4; ++ch) {
            const CoeffSet& set = channels[ch];
            // Points into the shared calibration without copying, and the caller's reference keeps
            // it alive. Every vector has ch_w elements and cropX + chW never exceeds ch_w, so chW
            // columns can be read from each pointer.
            coeffs[ch] = {set.c0t.data() + cropX, set.c0b.data() + cropX, set.c1t.data() + cropX,
                          set.c1b.data() + cropX, set.c2t.data() + cropX, set.c2b.data() + cropX, set.mu};
        }
        FieldServoConfig_t config = field_servo_default_config_c();
        config.enabled = mode != HalfFieldServoMode::Off ? 1 : 0;
        config.precheck = mode == HalfFieldServoMode::Auto ? 1 : 0;
        FieldServoDebug_t debug{};
        HalfFieldServoTiming timing{};
        // The workspace is shared by all frames of this corrector, so fused runs take turns. The
        // lock lasts until this block ends and is released before the per-channel fallback.
        std::lock_guard workspaceLock(workspaceMutex_);
        const int result = correct_float_servo_rows(
            planes.source, planes.destination, static_cast<int>(height), static_cast<int>(width),
            static_cast<int>(height / 4), coeffs, static_cast<double>(white), &config, &debug, &workspace_, &timing,
            workers);
        if (result == 0) {
            // Timing and status are stored under one lock so that both belong to the same frame.
            std::lock_guard settingsLock(settingsMutex_);
            lastHalfFieldServoTiming_ = timing;
            lastHalfFieldServoStatus_ = mode == HalfFieldServoMode::Off ? kHalfFieldServoNotRun
                                        : debug.status == 1             ? kHalfFieldServoBypassed
                                                                        : kHalfFieldServoApplied;
            return true;
        }
        setStatus(kHalfFieldServoFailed);
        Logger::log(Logger::Warning, "CalibrationRawCorrector: fused Servo failed, falling back to base correction");
    }

    // The per-channel pass writes the channels' samples only: the rest of a wider row (its
    // stride) keeps the source's.
    if (planes.destination != planes.source) {
        std::memcpy(planes.destination, planes.source, sampleCount * sizeof(uint16_t));
    }
    const std::shared_ptr<const NoiseCache> noise = noiseCacheForGeometry(static_cast<int>(chW), static_cast<int>(chH));
    ChannelFpnGeometry geometry;
    geometry.channelWidth = static_cast<int>(chW);
    geometry.channelHeight = static_cast<int>(chH);
    geometry.stride = static_cast<size_t>(stride);
    geometry.cropX = cropX;
    geometry.cropY = cropY;
    geometry.half = data->half;
    correctChannelsWithNoise(planes.source, planes.destination, geometry, channels, white, noise->noise);
    return true;
}

// Keeps one plane, for the latest geometry, since its values depend on width and height alone.
// Building it under the lock makes a second frame of that size wait instead of repeating the work.
// Callers share ownership, so a plane replaced by another geometry stays valid until they finish.
std::shared_ptr<const CalibrationRawCorrector::NoiseCache> CalibrationRawCorrector::noiseCacheForGeometry(
    int width, int height) const {
    std::lock_guard lock(noiseCacheMutex_);
    if (noiseCache_ && noiseCache_->width == width && noiseCache_->height == height) return noiseCache_;
    auto cache = std::make_shared<NoiseCache>();
    cache->width = width;
    cache->height = height;
    cache->noise = makeCalibrationNoisePlane(width, height);
    noiseCache_ = std::move(cache);
    return noiseCache_;
}

}  // namespace quorvex::core
