/*
 * Reads DNG files through LibRaw and delivers them as raw frames, from a single file or from a
 * folder treated as a sequence. A single file is read whole while opening and its buffer is then
 * shared with the caller; for a folder, opening lists and sorts the files, and each one is read
 * when its turn comes. Metadata is collected at opening, for a sequence from its first file, and
 * goes out with every frame. Seeking and decoding work on the frame count, position and delivery
 * flag that opening sets. LibRaw errors and exceptions during reading are logged and returned as
 * false.
 */
#include "video_codec/adapters/dng_decoder_adapter.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/utils/logger.h"
#include "video_codec/adapters/bayer_pattern_name.h"

namespace fs = std::filesystem;

namespace quorvex::core {
namespace {

// A path without a slash is returned whole.
std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares ASCII digits directly, so the result does not depend on the locale and a negative char
// is harmless.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The colour (0 red, 1 green, 2 blue) of raw pixel (row, col); -1 when unknown.
int cfaColour(LibRaw& raw, int row, int col) {
    const auto& sizes = raw.imgdata.sizes;
    // Raw and visible coordinates differ by the margins. In a 2x2 pattern only whether a margin is
    // odd or even changes the colour.
    const int c = raw.COLOR(row + sizes.top_margin, col + sizes.left_margin);
    // LibRaw may number the second green of the cell 3; folding it into 1 lets the pattern test
    // compare against a single green.
    if (c == 3) return 1;
    return c >= 0 && c <= 2 ? c : -1;
}

std::string libRawError(int code) { return std::to_string(code) + " (" + libraw_strerror(code) + ")"; }

}  // namespace

// Orders file names so that runs of digits compare by value: "f9.dng" comes before "f10.dng".
// Folders are ignored, so two paths with the same file name compare as equal. The digits are never
// converted to an integer, so a run of any length works.
bool NaturalPathLess(const std::string& pathA, const std::string& pathB) {
    const std::string a = lastComponent(pathA);
    const std::string b = lastComponent(pathB);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Skips leading zeros but keeps the last digit, so "000" is still compared as "0".
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const size_t li = ei - si, lj = ej - sj;
            // Without leading zeros the longer run is the larger number; with equal lengths, plain
            // text order is number order.
            if (li != lj) return li < lj;
            const int cmp = a.compare(si, li, b, sj, lj);
            if (cmp != 0) return cmp < 0;
            // Equal values with different zero padding still need a fixed order, as std::sort
            // wants a consistent one: "1" goes before "01".
            if (ei - i != ej - j) return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One name has ended, so the one with less left comes first; identical names give false, as a
    // strict ordering requires.
    return a.size() - i < b.size() - j;
}

// Rebuilds files_ with the .dng files directly inside the folder, whatever the case of the
// extension, and sorts them into frame order. Subfolders are not entered. An error while listing
// ends the loop, and the files found up to then are kept.
bool DngDecoderAdapter::scanDngDirectory(const std::string& folder) {
    files_.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A separate error code, so that one entry whose status cannot be read is skipped without
        // ending the whole listing.
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || statusError) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".dng") files_.push_back(it->path().string());
    }
    // The directory iterator promises no order, and the position in files_ is the frame number.
    std::sort(files_.begin(), files_.end(), NaturalPathLess);
    return !files_.empty();
}

// Opens the file without unpacking its pixels and fills the size and currentMetadata_. Fields the
// file does not state are mostly left as they were, which open() relies on. On failure it returns
// false, and values set before the failure stay set.
bool DngDecoderAdapter::parseMetadataOnly(const std::string& file) {
    try {
        auto raw = std::make_unique<LibRaw>();
        const int rc = raw->open_file(file.c_str());
        if (rc != LIBRAW_SUCCESS) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: LibRaw error parsing metadata: code=" << libRawError(rc);
            return false;
        }
        const auto& sizes = raw->imgdata.sizes;
        const auto& levels = raw->imgdata.color.dng_levels;
        const auto* internal = raw->get_internal_data_pointer();
        // The full raw size, margins included, to match the planes readSingleDng() produces.
        width_ = sizes.raw_width;
        height_ = sizes.raw_height;
        // The first positive source wins: the fractional DNG level, the whole-number one, the
        // first entry of the repeating pattern, then LibRaw's general black. If none is positive
        // the earlier value stays.
        float black = levels.dng_fblack > 0 ? levels.dng_fblack : static_cast<float>(levels.dng_black);
        // Entries 4 and 5 hold the pattern's dimensions and its values start at 6, so entry 6
        // means something only if their product is above zero.
        if (!(black > 0) && levels.dng_cblack[4] * levels.dng_cblack[5] > 0) black = static_cast<float>(levels.dng_cblack[6]);
        if (!(black > 0)) black = static_cast<float>(raw->imgdata.color.black);
        if (black > 0) std::fill(std::begin(currentMetadata_.blackLevel), std::end(currentMetadata_.blackLevel), black);
        const unsigned bps = internal->unpacker_data.tiff_bps;
        // A depth outside 8..32 is replaced by 16, so the shift that derives the white level below
        // always has a sensible count.
        currentMetadata_.bitDepth = (bps >= 8 && bps <= 32) ? static_cast<int32_t>(bps) : 16;

        if (levels.dng_whitelevel[0] != 0) {
            currentMetadata_.whiteLevel = static_cast<float>(levels.dng_whitelevel[0]);
            LogBuilder(Logger::Info) << "DngDecoderAdapter: WhiteLevel from negative=" << levels.dng_whitelevel[0];
        } else if (currentMetadata_.bitDepth > 0) {
            // A 12-bit file gives 4095. The 64-bit one keeps the shift valid up to a depth of 32.
            currentMetadata_.whiteLevel = static_cast<float>((uint64_t{1} << currentMetadata_.bitDepth) - 1);
            LogBuilder(Logger::Info) << "DngDecoderAdapter: WhiteLevel derived=" << currentMetadata_.whiteLevel;
        }

        // Zero means LibRaw sees no colour mosaic; the Bayer pattern is then left unchanged.
        if (raw->imgdata.idata.filters != 0) {
            const int a = cfaColour(*raw, 0, 0), b = cfaColour(*raw, 0, 1);
            const int c = cfaColour(*raw, 1, 0), d = cfaColour(*raw, 1, 1);
            BayerPattern pattern = BayerPattern::Unknown;
            if (a == 0 && b == 1 && c == 1 && d == 2) pattern = BayerPattern::RGGB;
            else if (a == 2 && b == 1 && c == 1 && d == 0) pattern = BayerPattern::BGGR;
            else if (a == 1 && b == 0 && c == 2 && d == 1) pattern = BayerPattern::GRBG;
            else if (a == 1 && b == 2 && c == 0 && d == 1) pattern = BayerPattern::GBRG;
            else
                LogBuilder(Logger::Warning) << "DngDecoderAdapter: unrecognized CFA pattern [" << a << "," << b << ";"
                                            << c << "," << d << "]";
            currentMetadata_.bayerPattern = pattern;
            LogBuilder(Logger::Info) << "DngDecoderAdapter: CFA detected, bayer=" << bayerPatternName(pattern);
        }

        // LibRaw leaves the neutral at zero when the file has none (its parsed-field flags are
        // not kept for the selected image).
        if (levels.asshotneutral[0] != 0 || levels.asshotneutral[1] != 0 || levels.asshotneutral[2] != 0) {
            const float nR = levels.asshotneutral[0], nG = levels.asshotneutral[1], nB = levels.asshotneutral[2];
            float analog[3];
            for (int i = 0; i < 3; ++i) {
                // A missing or non-positive analog balance counts as 1, leaving the neutral
                // unscaled.
                analog[i] = levels.analogbalance[i] > 0 ? levels.analogbalance[i] : 1.0f;
            }
            // The gain is the reciprocal, so 0.5 gives 2. It is capped at 64, so 0.01 gives 64 and
            // not 100, and a product near or below zero gives 1 instead of a division that blows
            // up.
            auto gain = [](float product) { return product > 0.000001f ? std::min(1.0f / product, 64.0f) : 1.0f; };
            // The gains are stored in the order green, red, blue, green, unlike the red, green,
            // blue order of the neutral.
            currentMetadata_.wbGains[0] = gain(nG * analog[1]);
            currentMetadata_.wbGains[1] = gain(nR * analog[0]);
            currentMetadata_.wbGains[2] = gain(nB * analog[2]);
            currentMetadata_.wbGains[3] = gain(nG * analog[1]);
            LogBuilder(Logger::Info) << "DngDecoderAdapter: WB neutral R=" << nR << " G=" << nG << " B=" << nB
                                     << " -> gains R=" << currentMetadata_.wbGains[1]
                                     << " B=" << currentMetadata_.wbGains[2];
        }
        if (raw->imgdata.other.iso_speed > 0) currentMetadata_.iso = static_cast<int32_t>(raw->imgdata.other.iso_speed);
        return true;
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: error parsing metadata: " << e.what();
    } catch (...) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: error parsing metadata: unknown exception";
    }
    return false;
}

// Decodes one file into tightly packed rows of w samples. width and height are set only on
// success, and samples is not touched until the file has passed the checks and been unpacked.
// Exceptions are caught here, so callers only need to test the result.
bool DngDecoderAdapter::readSingleDng(const std::string& file, SampleBuffer& samples, int& width, int& height) {
    try {
        auto raw = std::make_unique<LibRaw>();
        int rc = raw->open_file(file.c_str());
        if (rc != LIBRAW_SUCCESS) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: LibRaw error reading " << file << ": code=" << libRawError(rc);
            return false;
        }
        // Refused before unpacking, because the copy below handles 16-bit integer samples.
        if (raw->get_internal_data_pointer()->unpacker_data.tiff_sampleformat == 3) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: unsupported DNG (floating-point samples): " << file;
            return false;
        }
        const auto& sizes = raw->imgdata.sizes;
        const size_t w = sizes.raw_width, h = sizes.raw_height;
        // Checked before unpack() and the resize, so an oversized image costs no large allocation
        // here.
        if (w == 0 || h == 0 || w * h > kMaxSamples) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: invalid dimensions " << w << "x" << h;
            return false;
        }
        rc = raw->unpack();
        if (rc != LIBRAW_SUCCESS) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: LibRaw error reading " << file << ": code=" << libRawError(rc);
            return false;
        }
        const auto& data = raw->imgdata.rawdata;
        // LibRaw fills one of these depending on the file's layout, and the copy below takes the
        // first that is present.
        if (!data.raw_image && !data.color4_image && !data.color3_image) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: no stage1 image in " << file;
            return false;
        }
        samples.resize(w * h);
        // The row pitch is in bytes and may exceed the width, so each source row is located
        // through a byte pointer.
        const size_t pitchBytes = sizes.raw_pitch;
        for (size_t y = 0; y < h; ++y) {
            uint16_t* dst = samples.data() + y * w;
            if (data.raw_image) {
                std::memcpy(dst, reinterpret_cast<const uint8_t*>(data.raw_image) + y * pitchBytes, w * sizeof(uint16_t));
            } else if (data.color4_image) {
                const auto* row = reinterpret_cast<const uint16_t(*)[4]>(reinterpret_cast<const uint8_t*>(data.color4_image) + y * pitchBytes);
                // With several channels per pixel only the first is kept, which gives one sample
                // per pixel as in the mosaic case; the three-channel branch does the same.
                for (size_t x = 0; x < w; ++x) dst[x] = row[x][0];
            } else {
                const auto* row = reinterpret_cast<const uint16_t(*)[3]>(reinterpret_cast<const uint8_t*>(data.color3_image) + y * pitchBytes);
                for (size_t x = 0; x < w; ++x) dst[x] = row[x][0];
            }
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        LogBuilder(Logger::Info) << "DngDecoderAdapter: read " << w * h << " pixels from " << file;
        return true;
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: error reading " << file << ": " << e.what();
    } catch (...) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: error reading " << file << ": unknown exception";
    }
    return false;
}

// A folder becomes a sequence whose files are read later; any other path is read at once as a
// single frame. When it returns false the frame count is 0, so seek() refuses every frame.
bool DngDecoderAdapter::open(const std::string& path) {
    LogBuilder(Logger::Info) << "DngDecoderAdapter: open begin path=" << path;
    // The previous source goes, its metadata stays: what this file does not state keeps the
    // earlier value (the defaults after close()).
    releaseSource();
    path_ = path;
    std::error_code ec;
    if (fs::is_directory(path, ec) && !ec) {
        sequence_ = true;
        if (!scanDngDirectory(path)) {
            LogBuilder(Logger::Warning) << "DngDecoderAdapter: no DNG files in directory: " << path;
            return false;
        }
        if (!parseMetadataOnly(files_.front())) {
            LogBuilder(Logger::Warning) << "DngDecoderAdapter: failed to parse first DNG: " << files_.front();
            frameCount_ = 0;
            return false;
        }
        // frameCount_ is still 0 from releaseSource() at this point, so returning here leaves
        // nothing to decode.
        if (static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) > kMaxSamples) {
            LogBuilder(Logger::Error) << "DngDecoderAdapter: invalid dimensions " << width_ << "x" << height_;
            return false;
        }
        // A snapshot of the first file's metadata, which decodeNextFrame() attaches to each frame
        // of the sequence.
        sequenceMetadata_ = currentMetadata_;
        frameCount_ = static_cast<int64_t>(files_.size());
        nextFrame_ = 0;
        LogBuilder(Logger::Info) << "DngDecoderAdapter: opened DNG sequence path=" << path << " frames=" << frameCount_
                                 << " size=" << width_ << "x" << height_;
        return true;
    }
    sequence_ = false;
    frameCount_ = 1;
    nextFrame_ = 0;
    delivered_ = false;
    singleSamples_ = std::make_shared<SampleBuffer>();
    int w = 0, h = 0;
    // The pixels decide whether a single file opens; a metadata failure afterwards is just a
    // warning.
    if (!readSingleDng(path, *singleSamples_, w, h)) {
        LogBuilder(Logger::Warning) << "DngDecoderAdapter: failed to read DNG: " << path;
        singleSamples_.reset();
        frameCount_ = 0;
        return false;
    }
    if (!parseMetadataOnly(path))
        LogBuilder(Logger::Warning) << "DngDecoderAdapter: metadata parse failed, using defaults";
    // Set again from the decoded plane, because a failed metadata parse can leave the size at
    // zero.
    width_ = w;
    height_ = h;
    LogBuilder(Logger::Info) << "DngDecoderAdapter: opened DNG path=" << path << " size=" << w << "x" << h
                             << " bayer=" << bayerPatternName(currentMetadata_.bayerPattern)
                             << " white=" << currentMetadata_.whiteLevel << " black=" << currentMetadata_.blackLevel[0]
                             << " bitDepth=" << currentMetadata_.bitDepth << " iso=" << currentMetadata_.iso;
    return true;
}

// Also returns the metadata to its defaults, which releaseSource() alone does not do, so nothing
// carries over to the next open(). The frame rate is kept.
void DngDecoderAdapter::close() {
    releaseSource();
    currentMetadata_ = ImageMetadata{};
    sequenceMetadata_ = ImageMetadata{};
}

// Drops this object's reference to the single-file buffer; a frame already handed out keeps its
// samples alive through its own pointer.
void DngDecoderAdapter::releaseSource() {
    singleSamples_.reset();
    files_.clear();
    sequence_ = false;
    delivered_ = false;
    width_ = 0;
    height_ = 0;
    frameCount_ = 0;
    nextFrame_ = 0;
    path_.clear();
}

// Sets the position without reading anything. With no open source the count is 0 and every frame
// is refused.
bool DngDecoderAdapter::seek(long long frame) {
    if (frame < 0 || frame >= frameCount_) return false;
    if (sequence_) {
        nextFrame_ = frame;
    } else {
        // A single file has frame 0 alone; clearing the flag lets it be delivered again.
        delivered_ = false;
        nextFrame_ = 0;
    }
    return true;
}

// Fills out with the next frame, or returns false at the end or on an error. A failed sequence
// read does not advance nextFrame_, so another call tries the same file again unless the caller
// seeks past it.
bool DngDecoderAdapter::decodeNextFrame(RawFrame& out) {
    // Both pointers of a delivered frame refer to one buffer. Dropping this one first lets the use
    // count below fall to 1 when the caller passes the same frame back.
    out.sourceData.reset();
    if (!sequence_) {
        if (delivered_ || !singleSamples_ || singleSamples_->empty()) return false;
        // Shared, not copied: a consumer that writes to these samples changes what a later seek(0)
        // delivers.
        out.data = singleSamples_;
        out.sourceData = singleSamples_;
        out.width = static_cast<uint32_t>(width_);
        out.height = static_cast<uint32_t>(height_);
        out.stride = static_cast<uint32_t>(width_);
        out.timestampUs = 0;
        out.frameIndex = 0;
        out.metadata = currentMetadata_;
        delivered_ = true;
        nextFrame_ = 1;
        return true;
    }
    if (nextFrame_ >= frameCount_) return false;
    const std::string& file = files_[static_cast<size_t>(nextFrame_)];
    std::shared_ptr<SampleBuffer> buffer =
        (out.data && out.data.use_count() == 1) ? out.data : std::make_shared<SampleBuffer>();
    int w = 0, h = 0;
    if (!readSingleDng(file, *buffer, w, h)) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: failed to read frame " << nextFrame_ << ": " << file;
        return false;
    }
    // Every file must match the size of the first, which was announced for the whole sequence at
    // opening.
    if (w != width_ || h != height_) {
        LogBuilder(Logger::Error) << "DngDecoderAdapter: sequence frame geometry mismatch frame=" << nextFrame_
                                  << " path=" << file << " expected=" << width_ << "x" << height_ << " actual=" << w
                                  << "x" << h;
        return false;
    }
    currentMetadata_ = sequenceMetadata_;
    out.data = buffer;
    out.sourceData = buffer;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.stride = static_cast<uint32_t>(w);
    out.frameIndex = nextFrame_;
    out.metadata = sequenceMetadata_;
    // Without a positive frame rate every frame has timestamp 0.
    out.timestampUs = fps_ > 0 ? frameTimestampUs(nextFrame_, fps_) : 0;
    ++nextFrame_;
    return true;
}

}  // namespace quorvex::core
