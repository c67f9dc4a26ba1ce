/*
 * Reads raw mosaics back through LibRaw and builds small DNG files for it to read. Both
 * readWithLibRaw overloads open their source and pass the result code to extract, which copies
 * samples and metadata into a LibRawImage; failures come back as error text with ok left false.
 * wrapTilesAsDng lays out header, directory and tiles in one buffer, which can go straight into
 * the buffer overload.
 */
#include "tests/video_codec/libraw_probe.h"

#include <libraw/libraw.h>

#include <memory>

#include "video_codec/qvx_dng_writer/source/Lib/tiff_ifd_builder.h"

namespace quorvex::test {
namespace {

LibRawImage extract(LibRaw& raw, int openResult) {
    LibRawImage image;
    if (openResult != LIBRAW_SUCCESS) {
        image.error = std::string("open: ") + libraw_strerror(openResult);
        return image;
    }
    if (int rc = raw.unpack(); rc != LIBRAW_SUCCESS) {
        image.error = std::string("unpack: ") + libraw_strerror(rc);
        return image;
    }
    const auto& sizes = raw.imgdata.sizes;
    if (!raw.imgdata.rawdata.raw_image) {
        image.error = "no bayer raw image";
        return image;
    }
    image.rawWidth = sizes.raw_width;
    image.rawHeight = sizes.raw_height;
    // raw_pitch counts bytes and a sample takes two, so half of it is the step between rows in
    // samples; it can exceed rawWidth when rows are padded.
    const size_t pitch = sizes.raw_pitch / 2;
    image.samples.resize(size_t{image.rawWidth} * image.rawHeight);
    for (uint32_t y = 0; y < image.rawHeight; ++y)
        for (uint32_t x = 0; x < image.rawWidth; ++x)
            image.samples[size_t{y} * image.rawWidth + x] = raw.imgdata.rawdata.raw_image[y * pitch + x];
    image.whiteLevel = raw.imgdata.color.maximum;
    image.blackLevel = raw.imgdata.color.black;
    static const char kLetters[] = "RGBG";
    // Index 3 is the second green, hence the second G in kLetters; the mask keeps the lookup
    // within the four letters.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            image.cfa += kLetters[raw.COLOR(r + sizes.top_margin, c + sizes.left_margin) & 3];
    image.isoSpeed = raw.imgdata.other.iso_speed;
    image.aperture = raw.imgdata.other.aperture;
    image.shutter = raw.imgdata.other.shutter;
    image.make = raw.imgdata.idata.make;
    image.model = raw.imgdata.idata.model;
    image.ok = true;
    return image;
}

}  // namespace

LibRawImage readWithLibRaw(const std::string& path) {
    auto raw = std::make_unique<LibRaw>();
    return extract(*raw, raw->open_file(path.c_str()));
}

LibRawImage readWithLibRaw(const std::vector<uint8_t>& bytes) {
    auto raw = std::make_unique<LibRaw>();
    // LibRaw reads from the caller's memory here, so bytes must stay alive until extract has
    // unpacked it, which happens before this call returns.
    return extract(*raw, raw->open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> wrapTilesAsDng(const std::vector<std::vector<uint8_t>>& tiles, uint32_t width,
                                    uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                                    uint32_t bits) {
    using namespace QVX::tiff;
    IfdBuilder ifd;
    ifd.addAscii(271, "Quorvex");
    ifd.addAscii(272, "Test");
    ifd.addLong(254, {0});
    ifd.addLong(256, {width});
    ifd.addLong(257, {height});
    ifd.addShort(258, {static_cast<uint16_t>(bits)});
    ifd.addShort(259, {7});
    ifd.addShort(262, {32803});
    ifd.addShort(277, {1});
    ifd.addLong(322, {tileWidth});
    ifd.addLong(323, {tileHeight});
    // Zeros hold the place of the tile offsets and sizes: the number of values fixes the directory
    // size, which must be known before a tile can be placed.
    ifd.addLong(324, std::vector<uint32_t>(tiles.size(), 0));
    ifd.addLong(325, std::vector<uint32_t>(tiles.size(), 0));
    ifd.addShort(33421, {2, 2});
    ifd.addByte(33422, {1, 0, 2, 1});
    ifd.addByte(50706, {1, 4, 0, 0});
    ifd.addAscii(50708, "Quorvex Test");
    ifd.addLong(50717, {static_cast<uint32_t>((1u << bits) - 1)});
    ifd.addSRational(50721, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    const uint32_t ifdSize = ifd.totalSizeAt(8);
    uint32_t dataStart = align2(8 + ifdSize);
    size_t total = dataStart;
    // Starts each tile at an even offset: a 5-byte tile at 200 is followed by the next one at 206.
    for (const auto& t : tiles) total = align2(static_cast<uint32_t>(total + t.size()));
    std::vector<uint8_t> file(total, 0);
    file[0] = 'I';
    file[1] = 'I';
    put16(file, 2, 42);
    put32(file, 4, 8);
    ifd.writeAt(file, 8, 0);
    // The real values go in after writeAt, which would otherwise write the zeros over them.
    const uint32_t offsetsAt = ifd.valuePosition(324);
    const uint32_t countsAt = ifd.valuePosition(325);
    uint32_t cursor = dataStart;
    for (size_t i = 0; i < tiles.size(); ++i) {
        put32(file, offsetsAt + 4 * i, cursor);
        put32(file, countsAt + 4 * i, static_cast<uint32_t>(tiles[i].size()));
        std::copy(tiles[i].begin(), tiles[i].end(), file.begin() + cursor);
        cursor = align2(static_cast<uint32_t>(cursor + tiles[i].size()));
    }
    return file;
}

}  // namespace quorvex::test
