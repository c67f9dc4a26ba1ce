// libFuzzer target for the bounded TIFF reading behind the DNG tile check and crop patch: any
// bytes may stand where a written DNG is expected; refusals are fine, crashes and reads outside
// the file are not. A patch that succeeds must leave a file whose first IFD holds the active
// area it wrote, and that the tile check still reads.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dng/dng_crop_patch.h"
#include "app/dng/dng_tile_check.h"
#include "app/dng/tiff_file_bytes.h"
#include "fuzz/fuzz_scratch.h"

namespace {

using quorvex::app::dng::TiffEntry;
using quorvex::app::dng::TiffFile;

constexpr uint16_t kTagActiveArea = 50829;

// The four longs of the first IFD's ActiveArea entry; false when the file has none.
bool readActiveArea(const std::string& path, uint32_t (&area)[4]) {
    TiffFile file;
    if (file.open(path, O_RDONLY) != TiffFile::OpenResult::Ok) return false;
    uint32_t count = 0;
    if (!file.readU16(file.firstIfdOffset(), count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        TiffEntry entry;
        if (!file.readEntry(file.firstIfdOffset() + 2 + 12ull * i, entry)) return false;
        if (entry.tag != kTagActiveArea) continue;
        if (entry.count != 4) return false;
        for (int k = 0; k < 4; ++k) {
            if (!file.readU32(uint64_t{entry.value} + 4ull * k, area[k])) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvex::fuzz::quietFuzzLogging();
    static const std::string path = (quorvex::fuzz::fuzzScratchFolder() / "frame.dng").string();
    quorvex::fuzz::writeFuzzInput(path, data, size);

    std::string error;
    quorvex::app::ValidateDngTilePayloads(path, error);

    // A 64x48 sensor cropped to 48x32 around its centre: ActiveArea 8,8,40,56.
    const quorvex::app::DngCropMetadata crop{64, 48, 48, 32};
    if (!quorvex::app::PatchDngCropMetadata(path, crop, error)) return 0;
    uint32_t area[4] = {};
    if (!readActiveArea(path, area) || area[0] != 8 || area[1] != 8 || area[2] != 40 ||
        area[3] != 56) {
        std::abort();
    }
    quorvex::app::ValidateDngTilePayloads(path, error);
    return 0;
}
