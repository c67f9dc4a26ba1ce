/*
 * Checks parseNpy, which reads the header of a NumPy array entry held in memory, and the NpyArray
 * it returns. Entries are built by hand from a header text and an optional payload, so a test can
 * break one header detail at a time. Failures are compared by exact message, which ties the order
 * of the parser's checks to the expected strings. Some size errors surface only when
 * elementCount() is called on a header that parsed.
 */
#include "core/raw/npy_array.h"

#include <gtest/gtest.h>

#include <string>

#include "core/raw/calibration_format_error.h"
#include "tests/support/calibration_archive.h"

namespace quorvex::core {
namespace {

using test::Bytes;

// A version-1 entry with the header text exactly as given.
Bytes withHeader(const std::string& header, const Bytes& payload = {}) {
    // The result is a 10-byte prefix, the header, then the payload. The prefix ends with the
    // header length, low byte first, so the header must stay below 65536 bytes. No alignment
    // padding is added.
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    const Bytes prefix = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<uint8_t>(header.size()),
                          static_cast<uint8_t>(header.size() >> 8)};
    out.insert(out.begin(), prefix.begin(), prefix.end());
    return out;
}

// Catches std::exception and not just CalibrationFormatError, because some expected messages come
// from number conversion.
std::string parseError(const Bytes& bytes) {
    try {
        parseNpy(bytes);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "ok";
}

TEST(NpyArray, ParsesHeaderKeysInAnyOrder) {
    const Bytes payload(16, 0xAB);
    // Two elements of 8 bytes account for the 16 payload bytes. The tab before False shows that
    // whitespace other than a space is accepted.
    const NpyArray a = parseNpy(withHeader("{'shape': (2, 1), 'fortran_order':\tFalse, 'descr': '<f8'}", payload));
    EXPECT_EQ(a.dtype, "<f8");
    EXPECT_FALSE(a.fortranOrder);
    EXPECT_EQ(a.shape, (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(a.elementCount(), 2u);
    EXPECT_EQ(a.payloadSize, 16u);

    // An empty tuple is a scalar and becomes the shape {1}. There is no payload here, so parsing
    // alone does not compare the payload size with the shape.
    EXPECT_EQ(parseNpy(withHeader("{'descr': '|f8', 'fortran_order': False, 'shape': ()}")).shape,
              (std::vector<uint64_t>{1}));
    EXPECT_EQ(parseNpy(withHeader("{'descr': '<i8', 'fortran_order': False, 'shape': ( 1 , ) }")).shape,
              (std::vector<uint64_t>{1}));
    EXPECT_EQ(parseNpy(withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (0,)}")).elementCount(), 0u);

    // Version 2 carries a four-byte header length.
    const Bytes v2 = test::npyBytes("<f8", "(3,)", Bytes(24, 1), 2);
    const NpyArray b = parseNpy(v2);
    EXPECT_EQ(b.elementCount(), 3u);
    EXPECT_EQ(b.payloadSize, 24u);
}

TEST(NpyArray, MalformedHeadersGiveTheirMessage) {
    // Version 2 needs length bytes 8 to 11, but the entry stops after byte 9.
    const Bytes magicOnly = {0x93, 'N', 'U', 'M', 'P', 'Y', 2, 0, 0, 0};
    Bytes longHeader = withHeader("{'descr': '<f8'}");
    // Byte 8 is the low byte of the header length: 200 is declared where 16 characters follow.
    longHeader[8] = 200;
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{0x93, 'N', 'U', 'M'}, "invalid npy magic"},
        {withHeader("x"), "missing npy key descr"},
        {magicOnly, "truncated npy header"},
        {longHeader, "truncated npy payload"},
        {withHeader("{'fortran_order': False, 'shape': (1,)}"), "missing npy key descr"},
        {withHeader("{'descr': '<f8', 'shape': (1,)}"), "missing npy key fortran_order"},
        {withHeader("{'descr' '<f8'}"), "invalid npy header"},
        {withHeader("{'descr': <f8}"), "invalid npy header"},
        {withHeader("{'descr': '<f8}"), "invalid npy header"},
        {withHeader("{'descr': '<f8', 'fortran_order' False}"), "invalid npy header"},
        {withHeader("{'descr': '<f8', 'fortran_order': False}"), "missing npy shape"},
        {withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': 3}"), "invalid npy shape"},
        {withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (3,"), "invalid npy shape"},
        {withHeader("{'descr': '<f8', 'fortran_order': True, 'shape': (3,)}"), "fortran npy arrays are unsupported"},
        {withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (3a,)}"), "stoull"},
        {withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (-3,)}"), "stoull"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseError(c.bytes), c.message) << std::string(c.bytes.begin(), c.bytes.end());
    }
    Bytes wrongMagic = withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (1,)}");
    wrongMagic[1] = 'n';
    EXPECT_EQ(parseError(wrongMagic), "invalid npy magic");
}

TEST(NpyArray, ElementCountThatOverflowsIsRejected) {
    // 2^32 * 2^32 is 2^64, which would wrap to 0 in 64 bits. Each dimension fits on its own, so
    // parsing succeeds and the product is refused later.
    const NpyArray huge = parseNpy(withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (4294967296, 4294967296)}"));
    EXPECT_THROW(huge.elementCount(), CalibrationFormatError);
    EXPECT_EQ(parseError(withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (99999999999999999999999,)}")),
              "stoull");
}

}  // namespace
}  // namespace quorvex::core
