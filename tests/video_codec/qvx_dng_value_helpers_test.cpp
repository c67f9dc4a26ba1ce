/*
 * Pins the small conversions behind the DNG writer: rationals, timecodes, CFA patterns, sample
 * packing, the XMP packet and MD5. The helpers are called directly as static functions of
 * Implement, without building a writer or a file. Results are compared as exact numbers, bytes or
 * text, and expectThrowText checks both type and wording of the refusals. The XMP and EXIF tests
 * start from a default Options and change the fields under test, so they also depend on its
 * defaults.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/video_codec/expect_throw_text.h"
#include "video_codec/qvx_dng_writer/source/Lib/md5.h"
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer_implement.h"

using Implement = QVXDNGWriter::QVXDNGWriterImplement;
using quorvex::test::expectThrowText;

namespace {

std::string packetText(const Implement::Options& o) {
    const auto bytes = Implement::makeXmpPacket(o);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(QvxDngValueHelpers, UnsignedRationals) {
    // The second argument is the denominator, and the numerator is value times denominator,
    // rounded: 0.0004 x 1000000 = 400, while 0.4 rounds down to 0.
    EXPECT_EQ(Implement::urational(0.0004, 1000000).numerator, 400u);
    EXPECT_EQ(Implement::urational(0.0000004, 1000000).numerator, 0u);
    EXPECT_EQ(Implement::urational(4.0, 1000000).numerator, 4000000u);
    EXPECT_EQ(Implement::urational(0.0000005, 1000000).numerator, 1u);  // halves away from zero
    expectThrowText([] { Implement::urational(-0.5, 1000000); }, "unsigned rational value must be non-negative");
    // 4295 x 1000000 = 4295000000, just above the 32-bit limit of 4294967295.
    expectThrowText([] { Implement::urational(4295.0, 1000000); }, "unsigned rational numerator exceeds 32-bit limit");
}

TEST(QvxDngValueHelpers, MatrixAndRationalText) {
    // Matrix entries are signed with denominator 1000000; 2147.483647 is the largest value whose
    // numerator still fits, 2147483647.
    const auto m = Implement::matrixFromValues({-0.4021, 1, 0, 0, 0, 0, 0, 0, 2147.483647});
    EXPECT_EQ(m[0].numerator, -402100);
    EXPECT_EQ(m[0].denominator, 1000000);
    EXPECT_EQ(m[8].numerator, 2147483647);
    EXPECT_EQ(Implement::rationalText({24000, 1001}), "24000/1001");
    EXPECT_EQ(Implement::rationalText({-3, 2}), "-3/2");
}

TEST(QvxDngValueHelpers, ApexApertureOnlyForFNumbersFromOne) {
    // The APEX value is 2 x log2(N): f/4 gives 4 and f/1 gives 0. Below f/1 it would be negative,
    // which an unsigned rational cannot hold, and 0 has no logarithm, so both give an empty
    // result.
    EXPECT_EQ(Implement::apexAperture(4.0)->numerator, 4000000u);
    EXPECT_EQ(Implement::apexAperture(1.0)->numerator, 0u);
    EXPECT_FALSE(Implement::apexAperture(0.95));
    EXPECT_FALSE(Implement::apexAperture(0.0));
}

TEST(QvxDngValueHelpers, Timecodes) {
    // Bytes run from frames to hours, two decimal digits in each (BCD), followed by four zero
    // bytes: 12 frames become 0x12, not 0x0C.
    EXPECT_EQ(Implement::encodeTimecode("01:00:00:00"), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Implement::encodeTimecode("10:20:30;12"),
              (std::vector<uint8_t>{0x12, 0x30, 0x20, 0x10, 0, 0, 0, 0}));
    expectThrowText([] { Implement::encodeTimecode("1:2:3"); }, "timecode must use HH:MM:SS:FF");
    expectThrowText([] { Implement::encodeTimecode("00:00:00:100"); }, "timecode component out of BCD range");
    // std::invalid_argument is not a std::runtime_error, so expectThrowText would not catch it and
    // EXPECT_THROW is used.
    EXPECT_THROW(Implement::encodeTimecode("aa:00:00:00"), std::invalid_argument);
}

TEST(QvxDngValueHelpers, CfaPatterns) {
    // Red is 0, green 1 and blue 2, read row by row; lower case is accepted.
    EXPECT_EQ(Implement::cfaPatternBytes("rggb"), (std::vector<uint8_t>{0, 1, 1, 2}));
    EXPECT_EQ(Implement::cfaPatternBytes("GRBG"), (std::vector<uint8_t>{1, 0, 2, 1}));
    EXPECT_EQ(Implement::cfaPatternBytes("GBRG"), (std::vector<uint8_t>{1, 2, 0, 1}));
    EXPECT_EQ(Implement::cfaPatternBytes("BGGR"), (std::vector<uint8_t>{2, 1, 1, 0}));
    expectThrowText([] { Implement::cfaPatternBytes("RGB"); }, "unsupported CFA pattern");
    expectThrowText([] { Implement::cfaPatternBytes("RGBG"); }, "unsupported CFA pattern");
    // The offsets are columns, then rows, and only their parity counts. GRBG is GR over BG; one
    // column on it reads RG over GB. Offsets 3 and 5 are both odd and act like 1 and 1.
    EXPECT_EQ(Implement::rephaseCfaPattern("GRBG", 1, 0), "RGGB");
    EXPECT_EQ(Implement::rephaseCfaPattern("GRBG", 0, 1), "BGGR");
    EXPECT_EQ(Implement::rephaseCfaPattern("GRBG", 3, 5), "GBRG");
    EXPECT_EQ(Implement::rephaseCfaPattern("RGGB", 1, 1), "BGGR");
}

TEST(QvxDngValueHelpers, StripPacking) {
    // Four 10-bit samples fill exactly five bytes, highest bit first: ten ones, ten zeros, ten
    // ones, ten zeros.
    EXPECT_EQ(Implement::packBitsMsb({1023, 0, 1023, 0}, 10),
              (std::vector<uint8_t>{0xFF, 0xC0, 0x0F, 0xFC, 0x00}));
    // The last byte is filled up with zero bits: twelve bits 000000000001 plus four zeros give 00
    // 10.
    EXPECT_EQ(Implement::packBitsMsb({1}, 12), (std::vector<uint8_t>{0x00, 0x10}));
    // 16-bit samples are stored low byte first instead of as a bit stream, and 8-bit output keeps
    // just the low byte.
    EXPECT_EQ(Implement::packBitsMsb({0x1234}, 16), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(Implement::packBitsMsb({0x1234}, 8), (std::vector<uint8_t>{0x34}));
    expectThrowText([] { Implement::packBitsMsb({1024}, 10); }, "pixel sample does not fit selected bit depth");
    // The file name and number at the front are part of the expected text and are compared
    // literally.
    expectThrowText([] { Implement::packBitsMsb({1}, 17); },
                    "qvx_dng_value_helpers.cpp:170:bits per sample must be in range 1..16");
    expectThrowText([] { Implement::packBitsMsb({1}, 0); },
                    "qvx_dng_value_helpers.cpp:170:bits per sample must be in range 1..16");
}

TEST(QvxDngValueHelpers, XmpPacket) {
    Implement::Options o;
    o.artist = "Tom & <Jerry>";
    const std::string x = packetText(o);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(x.rfind("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n", 0), 0u);
    EXPECT_NE(x.find("      <rdf:li>Tom &amp; &lt;Jerry&gt;</rdf:li>\n"), std::string::npos);
    EXPECT_NE(x.find("    <qvxc:RecordMode>QVXC</qvxc:RecordMode>\n"), std::string::npos);
    EXPECT_NE(x.find("      <rdf:li xml:lang=\"x-default\">All Rights Reserved.</rdf:li>\n"), std::string::npos);
    EXPECT_LT(x.find("qvxc:RecordMode"), x.find("qvxc:ClipName"));
    EXPECT_LT(x.find("dc:creator"), x.find("dc:rights"));
    EXPECT_LT(x.find("aux:Firmware"), x.find("qvxc:SensorID"));
    EXPECT_TRUE(x.ends_with("  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n"));
    EXPECT_EQ(Implement::xmlEscape("a\"b'c"), "a&quot;b&apos;c");
}

TEST(QvxDngValueHelpers, XmpFallbacks) {
    Implement::Options o;
    // With no frame rate set the packet gives 24000/1001, and firmwareVersion fills both firmware
    // elements when firmware is empty.
    o.shootingFrameRate.reset();
    o.firmware.reset();
    o.firmwareVersion = "v9";
    const std::string x = packetText(o);
    EXPECT_NE(x.find("<qvxc:ShootingFrameRate>24000/1001</qvxc:ShootingFrameRate>"), std::string::npos);
    EXPECT_NE(x.find("<aux:Firmware>v9</aux:Firmware>"), std::string::npos);
    EXPECT_NE(x.find("<qvxc:FirmwareVersion>v9</qvxc:FirmwareVersion>"), std::string::npos);
    EXPECT_EQ(Implement::effectiveCameraFirmware(o), "v9");
    // An explicit cameraFirmware wins over firmwareVersion.
    o.cameraFirmware = "cam";
    EXPECT_EQ(Implement::effectiveCameraFirmware(o), "cam");
}

TEST(QvxDngValueHelpers, ExifPresence) {
    Implement::Options o;
    EXPECT_TRUE(Implement::hasExif(o));
    Implement::Options none;
    // A default Options already carries EXIF values, so the optional fields are cleared before the
    // false case; one lens value is then enough to bring EXIF back.
    none.dateTimeDigitized.reset(); none.dateTimeOriginal.reset(); none.exposureTime.reset();
    none.fNumber.reset(); none.iso.reset(); none.sensitivityType.reset();
    none.recommendedExposureIndex.reset(); none.exposureMode.reset(); none.apertureValue.reset();
    none.lensModel.reset(); none.focalLength35mm.reset(); none.whiteBalance.reset();
    none.focalLength.reset(); none.maxApertureValue.reset(); none.firmware.reset();
    none.firmwareVersion.reset(); none.lensMinFocalLength.reset(); none.lensMaxFocalLength.reset();
    none.lensMinFNumberAtMinFocal.reset();
    none.lensMinFNumberAtMaxFocal.reset();
    EXPECT_FALSE(Implement::hasExif(none));
    none.lensMaxFocalLength = QVX::tiff::Rational{50, 1};
    EXPECT_TRUE(Implement::hasExif(none));
}

TEST(QvxDngValueHelpers, Md5KnownAnswers) {
    auto hex = [](const std::string& s) {
        const auto d = QVX::md5(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        std::string out;
        char buf[3];
        for (uint8_t b : d) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            out += buf;
        }
        return out;
    };
    EXPECT_EQ(hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // These 80 bytes run past one 64-byte MD5 block, unlike the two inputs above.
    EXPECT_EQ(hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}
