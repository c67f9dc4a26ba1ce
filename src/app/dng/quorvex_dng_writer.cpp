/*
 * Turns one raw frame and its clip header into a DNG file on disk. QuorvexDngWriter::Write checks
 * the request, lets fillMosaic, fillProfile and fillMetadata build a DngNegative in memory, and
 * only then creates the file, encodes the preview if there is one and passes it all to
 * WriteDngFile. OutputFile owns the file until commit, so an early return or an exception before
 * that unlinks it. The last steps must stay in order: close the stream, sync, commit. Concurrent
 * calls meet at g_xmpMetadataMutex, held while the XMP packet is built.
 */
#include "app/dng/quorvex_dng_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "app/dng/dng_file_layout.h"
#include "app/dng/dng_header_builder.h"
#include "app/dng/dng_jpeg_preview.h"
#include "app/dng/dng_negative.h"
#include "core/utils/logger.h"

namespace quorvex::app {

std::mutex g_xmpMetadataMutex;

namespace {

using dng::DngNegative;

// The file under construction: created exclusively, removed unless committed.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {
        // O_EXCL makes an existing path fail with EEXIST, so nothing is overwritten and two
        // writers cannot end up in one file.
        const int fd =
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            openError_ = errno;
            LogBuilder(Logger::Error) << "DNG output open failed path=" << path_ << " errno=" << openError_
                                      << " reason=" << std::strerror(openError_);
            return;
        }
        // Set before fdopen, so that the destructor also removes the empty file when fdopen fails.
        // In that case no FILE owns the descriptor, and it is closed here.
        created_ = true;
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) ::close(fd);
    }
    ~OutputFile() {
        // A file this object did not create, such as the one that made O_EXCL fail, must not be
        // unlinked. After commit the stream is not closed here either, so closeStream has to come
        // first.
        if (!created_ || committed_) return;
        if (file_ != nullptr) std::fclose(file_);
        ::unlink(path_.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* file() const { return file_; }
    int openError() const { return openError_; }
    // Closes the FILE (the stream's end); a failed close is a failed write.
    void closeStream() {
        std::FILE* file = file_;
        // Cleared before fclose, because the FILE is gone even when fclose fails and the
        // destructor must not close it again.
        file_ = nullptr;
        // Zeroed so that a failure which sets no errno is reported as EIO and not as some stale
        // error.
        errno = 0;
        if (file != nullptr && std::fclose(file) != 0) {
            const int error = errno != 0 ? errno : EIO;
            throw std::system_error(error, std::generic_category(), "DNG file write failed");
        }
    }
    void commit() { committed_ = true; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int openError_ = 0;
    bool created_ = false;
    bool committed_ = false;
};

class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; returns close's result.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

// Texts go into TIFF ASCII fields: bytes outside 7-bit ASCII become '?'.
std::string asciiText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

std::optional<std::array<double, 9>> usableMatrix(const float (&matrix)[9]) {
    if (!isUsableColorMatrix(matrix)) return std::nullopt;
    std::array<double, 9> out{};
    for (int i = 0; i < 9; ++i) out[i] = matrix[i];
    return out;
}

dng::DngDateTime dateTimeOf(const CINEMADNG_HEADER& h) {
    return {h.dateTime[0], h.dateTime[1], h.dateTime[2], h.dateTime[3], h.dateTime[4], h.dateTime[5]};
}

bool validGeometry(const DngWriteRequest& r) {
    const CINEMADNG_HEADER& h = *r.header;
    constexpr uint32_t kLimit = 1u << 31;
    // Both sides stay below 2^31, so their product fits in 64 bits when it is compared with
    // sampleCount.
    if (h.width == 0 || h.height == 0 || h.width >= kLimit || h.height >= kLimit) return false;
    if (h.bitDepth < 8 || h.bitDepth > 16) return false;
    if (r.sampleCount != uint64_t{h.width} * h.height) return false;
    // A crop size of 0 passes and later means the full side. Only sizes are checked, as fillMosaic
    // puts the crop origin at 0,0.
    return h.cropWidth <= h.width && h.cropHeight <= h.height;
}

// Levels, phase, areas, noise and balance, in the order the SDK negative is filled.
void fillMosaic(DngNegative& n, const DngWriteRequest& r) {
    const CINEMADNG_HEADER& h = *r.header;
    n.width = h.width;
    n.height = h.height;
    n.bitDepth = h.bitDepth;
    n.bayerPhase = h.cfaPhase & 3;
    uint32_t white = h.whiteLevel;
    // A white level of 0 stands for the full range of the bit depth: 12 bits give (1 << 12) - 1 =
    // 4095, 16 bits give 65535.
    if (white == 0) white = h.bitDepth < 16 ? (1u << h.bitDepth) - 1 : 65535;
    n.whiteLevel = white;
    const uint32_t black = r.blackLevelOverride != 0 ? r.blackLevelOverride : h.blackLevel;
    // Black is held at or below white: an override of 5000 with a white level of 4095 becomes
    // 4095.
    n.blackLevel = std::min(black, white);
    n.activeArea = {0, 0, h.height, h.width};
    n.defaultCropOrigin = {0, 0};
    n.defaultCropSize = {h.cropWidth != 0 ? h.cropWidth : h.width, h.cropHeight != 0 ? h.cropHeight : h.height};
    if (h.noiseScale > 0.0 || h.noiseOffset > 0.0) n.noiseProfile = std::array<double, 2>{h.noiseScale, h.noiseOffset};
    n.cameraNeutral = {h.asShotNeutral[0], h.asShotNeutral[1], h.asShotNeutral[2]};
    n.analogBalance = {1.0, 1.0, 1.0};
}

void fillProfile(DngNegative& n, const CINEMADNG_HEADER& h, const std::string& path) {
    dng::DngCameraProfile profile;
    profile.colorMatrix1 = usableMatrix(h.colorMatrix1);
    profile.colorMatrix2 = usableMatrix(h.colorMatrix2);
    profile.name = asciiText(h.textSlot(CINEMADNG_HEADER::UniqueCameraModel));
    // One usable matrix is enough to keep the header's profile, and the illuminants are copied
    // only then. The fallback below keeps the name already set and leaves the illuminants at the
    // profile's defaults.
    if (profile.colorMatrix1 || profile.colorMatrix2) {
        profile.calibrationIlluminant1 = h.calibrationIlluminant1;
        profile.calibrationIlluminant2 = h.calibrationIlluminant2;
        n.profiles.push_back(profile);
        return;
    }
    profile.colorMatrix1 = usableMatrix(kColorMatrix1);
    profile.colorMatrix2 = usableMatrix(kColorMatrix2);
    n.profiles.push_back(profile);
    LogBuilder(Logger::Warning) << "DNG writer: QVXC header has no usable color matrix; "
                                << "using fallback camera profile for " << path;
}

void fillMetadata(DngNegative& n, const CINEMADNG_HEADER& h) {
    dng::DngExifFields& exif = n.exif;
    exif.isoSpeed = h.nISO;
    exif.focalLengthMm = h.focalLength;
    exif.fNumber = std::isfinite(h.fNumber) ? h.fNumber : 0.0f;
    exif.exposureTimeSec = std::isfinite(h.exposureTime) ? h.exposureTime : 0.0f;
    exif.dateTimeOriginal = dateTimeOf(h);
    exif.dateTimeDigitized = dateTimeOf(h);
    // Readers expect Make and Model in every DNG; an empty one is named "Unknown".
    exif.make = asciiText(h.textSlot(CINEMADNG_HEADER::Make));
    exif.model = asciiText(h.textSlot(CINEMADNG_HEADER::Model));
    // Kept as read, before "Unknown" is filled in, because the unique model name below is composed
    // from the header's own texts.
    const std::string make = exif.make;
    const std::string model = exif.model;
    if (exif.make.empty()) exif.make = "Unknown";
    if (exif.model.empty()) exif.model = "Unknown";
    exif.software = asciiText(h.textSlot(CINEMADNG_HEADER::Software));
    exif.firmware = asciiText(h.textSlot(CINEMADNG_HEADER::FirmwareVersion));
    exif.serialNumber = asciiText(h.textSlot(CINEMADNG_HEADER::CameraSerialNumber));
    exif.lensMake = asciiText(h.textSlot(CINEMADNG_HEADER::LensMake));
    exif.userComment = asciiText(h.textSlot(CINEMADNG_HEADER::UserComment));
    n.orientation = h.orientation >= 1 && h.orientation <= 8 ? h.orientation : 1;
    {
        std::lock_guard<std::mutex> lock(g_xmpMetadataMutex);
        // The packet is built from what n holds now: levels, profile, EXIF fields and orientation.
        // The unique model, time code and raw file name are set later, so the builder does not see
        // them in n.
        n.xmpPacket = dng::BuildXmpPacket(n);
    }
    const std::string unique = asciiText(h.textSlot(CINEMADNG_HEADER::UniqueCameraModel));
    if (!unique.empty()) {
        n.uniqueCameraModel = unique;
    } else {
        // Make "A" with an empty model gives "A Unknown", an empty make with model "B" gives "B",
        // and both empty give "Unknown".
        n.uniqueCameraModel = (make.empty() ? std::string() : make + " ") + (model.empty() ? "Unknown" : model);
    }
    if (h.timeCode[0] != 0 || h.timeCode[1] != 0 || h.timeCode[2] != 0 || h.timeCode[3] != 0) {
        std::copy(std::begin(h.timeCode), std::end(h.timeCode), n.timeCode.begin());
        n.hasTimeCode = true;
    }
    n.originalRawFileName = asciiText(h.clipNameText());
}

DngWriteStatus fail(DngWriteStatus status, std::string text, int systemError = 0) {
    status.error = std::move(text);
    status.systemError = systemError;
    return status;
}

}  // namespace

DngWriteStatus QuorvexDngWriter::Write(const DngWriteRequest& request, const std::string& path) {
    DngWriteStatus status;
    if (request.raw == nullptr) return fail(status, "RAW data is missing");
    if (path.empty()) return fail(status, "DNG output path is empty");
    // The null test must come first, as validGeometry dereferences the header.
    if (request.header == nullptr || !validGeometry(request))
        return fail(status, "DNG image dimensions or RAW buffer are invalid");
    const CINEMADNG_HEADER& header = *request.header;

    // Declared outside the try block so that it outlives the catch handlers; an uncommitted file
    // is unlinked when Write returns.
    std::unique_ptr<OutputFile> output;
    try {
        DngNegative negative;
        fillMosaic(negative, request);
        fillProfile(negative, header, path);
        fillMetadata(negative, header);

        output = std::make_unique<OutputFile>(path);
        if (output->file() == nullptr) return fail(status, "Unable to create DNG output file", output->openError());
        // The duplicate refers to the same open file, so it can still be synced after closeStream
        // has closed the FILE and its own descriptor.
        ScopedFd verify(::dup(::fileno(output->file())));
        if (verify.get() < 0) {
            const int error = errno;
            return fail(status, std::string("DNG write verification setup failed: ") + std::strerror(error), error);
        }

        std::optional<dng::DngJpegPreview> preview;
        if (request.preview != nullptr && request.previewWidth != 0 && request.previewHeight != 0) {
            const uint64_t minStride = uint64_t{request.previewWidth} * 3;
            const uint64_t stride = request.previewStride != 0 ? request.previewStride : minStride;
            // Worked out in 128 bits so that the product cannot wrap. A 640 x 480 preview with
            // stride 0 gets 1920 bytes a row and needs 921600 bytes; the last row counts at full
            // stride too.
            unsigned __int128 total = static_cast<unsigned __int128>(stride) * request.previewHeight;
            if (stride < minStride || total > std::numeric_limits<uint64_t>::max() ||
                request.previewBytes < static_cast<uint64_t>(total))
                return fail(status, "DNG preview buffer is invalid");
            preview.emplace();
            preview->width = request.previewWidth;
            preview->height = request.previewHeight;
            preview->applicationName = "QUORVEX Ruru";
            preview->applicationVersion = "0.5";
            preview->settingsName = "Ruru Render";
            preview->colorSpace = 2;
            preview->jpeg = dng::EncodeJpegPreview(request.preview, request.previewWidth,
                                                   request.previewHeight, static_cast<size_t>(stride),
                                                   std::clamp<int32_t>(request.previewQuality, 1, 12));
        }

        // setvbuf has to come before the first read or write on the stream.
        std::setvbuf(output->file(), nullptr, _IOFBF, dng::kDngFileBufferBytes);
        dng::WriteDngFile(negative, request.raw, request.compress, preview ? &*preview : nullptr,
                          output->file());
        // Hands the bytes still buffered in the FILE to the kernel; an fsync before this would
        // miss them.
        output->closeStream();

        errno = 0;
        if (::fsync(verify.get()) != 0 || verify.close() != 0) {
            const int error = errno;
            return fail(status, std::string("DNG write flush failed: ") + std::strerror(error), error);
        }
        output->commit();
        status.ok = true;
        return status;
    } catch (const dng::DngWriterError& e) {
        status.sdkErrorCode = e.code();
        return fail(status, "DNG writer error code " + std::to_string(e.code()));
    } catch (const std::system_error& e) {
        // This handler must stand before the std::exception one, which would also catch a
        // system_error and lose its error number.
        return fail(status, e.what(), e.code().value());
    } catch (const std::exception& e) {
        return fail(status, e.what());
    } catch (...) {
        return fail(status, "Unknown DNG SDK write error");
    }
}

void PreInitializeDngXmp() {
    try {
        // The packet builder keeps no process-wide state; taking the lock once here keeps the
        // start-up order the same as the metadata layer's first use.
        std::lock_guard<std::mutex> lock(g_xmpMetadataMutex);
    } catch (const std::exception& e) {
        // Locking a std::mutex may throw std::system_error; it is logged and start-up goes on.
        LogBuilder(Logger::Error) << "DNG writer: XMP SDK pre-initialization failed: " << e.what();
    } catch (...) {
        Logger::log(Logger::Error, "DNG writer: XMP SDK pre-initialization failed");
    }
}

}  // namespace quorvex::app
