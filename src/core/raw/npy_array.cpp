/*
 * Reads the .npy preamble and header by plain text search, without a general Python literal
 * parser. parseNpy checks the magic, works out where the header ends, pulls out the dtype and the
 * order flag, and leaves the shape to parseShape, which turns each piece into a number through
 * parseDimension. No payload byte is copied: the result holds a pointer into the caller's vector.
 * elementCount works later on the shape that parseNpy stored.
 */
#include "core/raw/npy_array.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/raw/calibration_format_error.h"

namespace quorvex::core {
namespace {

constexpr uint8_t kMagic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};

[[noreturn]] void fail(const std::string& message) { throw CalibrationFormatError(message); }

// A shape piece is an unsigned decimal number; std::stoull alone would accept signs and trailing
// text.
uint64_t parseDimension(const std::string& piece) {
    size_t used = 0;
    const bool digitsOnly =
        !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly) throw std::invalid_argument("stoull");
    const uint64_t value = std::stoull(piece, &used, 10);
    return value;
}

std::vector<uint64_t> parseShape(std::string_view header) {
    const size_t key = header.size() > 6 ? header.find("'shape'") : std::string_view::npos;
    if (key == std::string_view::npos) fail("missing npy shape");
    const size_t open = header.find('(', key);
    if (open == std::string_view::npos) fail("invalid npy shape");
    const size_t close = header.find(')', open);
    if (close == std::string_view::npos) fail("invalid npy shape");
    std::vector<uint64_t> shape;
    const std::string_view inner = header.substr(open + 1, close - open - 1);
    size_t start = 0;
    // The <= lets an empty list enter once. After the last piece, comma equals inner.size(), so
    // start moves one past the end and the loop stops. Blank pieces are skipped: "(3,)" gives {3}
    // and "(480, 640)" gives {480, 640}.
    while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        if (comma == std::string_view::npos) comma = inner.size();
        std::string piece;
        for (char c : inner.substr(start, comma - start)) {
            if (!std::isspace(static_cast<unsigned char>(c))) piece.push_back(c);
        }
        if (!piece.empty()) shape.push_back(parseDimension(piece));
        start = comma + 1;
    }
    // A scalar is written as "()" and holds one element, so its shape becomes {1}.
    if (shape.empty()) shape.push_back(1);
    return shape;
}

}  // namespace

uint64_t NpyArray::elementCount() const {
    uint64_t count = 1;
    for (uint64_t dimension : shape) {
        // Dividing first catches the overflow before the product can wrap. A zero dimension skips
        // the division and makes the count 0, which it then stays.
        if (dimension != 0 && count > UINT64_MAX / dimension) fail("invalid npy shape");
        count *= dimension;
    }
    return count;
}

NpyArray parseNpy(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 10 || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) fail("invalid npy magic");
    const uint8_t major = bytes[6];
    size_t headerStart = 10;
    // The length is little-endian: 0x76, 0x00 means 118 bytes and puts the payload at offset 128.
    // From major version 2 on, the field has four bytes and the header starts two bytes later.
    size_t headerLength = bytes[8] | (size_t{bytes[9]} << 8);
    if (major >= 2) {
        if (bytes.size() < 12) fail("truncated npy header");
        headerStart = 12;
        headerLength |= (size_t{bytes[10]} << 16) | (size_t{bytes[11]} << 24);
    }
    // The size checks above ensure bytes.size() >= headerStart, so this subtraction cannot wrap.
    if (headerLength > bytes.size() - headerStart) fail("truncated npy payload");
    const std::string_view header(reinterpret_cast<const char*>(bytes.data()) + headerStart, headerLength);

    NpyArray array;
    const size_t descrKey = header.find("'descr'");
    if (descrKey == std::string_view::npos) fail("missing npy key descr");
    const size_t descrColon = header.find(':', descrKey + 7);
    if (descrColon == std::string_view::npos) fail("invalid npy header");
    const size_t quoteOpen = header.find('\'', descrColon + 1);
    if (quoteOpen == std::string_view::npos) fail("invalid npy header");
    const size_t quoteClose = header.find('\'', quoteOpen + 1);
    if (quoteClose == std::string_view::npos) fail("invalid npy header");
    array.dtype = std::string(header.substr(quoteOpen + 1, quoteClose - quoteOpen - 1));

    const size_t fortranKey = header.find("'fortran_order'");
    if (fortranKey == std::string_view::npos) fail("missing npy key fortran_order");
    size_t value = header.find(':', fortranKey + 15);
    if (value == std::string_view::npos) fail("invalid npy header");
    ++value;
    while (value < header.size() && (header[value] == ' ' || header[value] == '\t')) ++value;
    // Only the exact text True sets the flag; any other value reads as false.
    array.fortranOrder = header.substr(value, 4) == "True";

    array.shape = parseShape(header);
    if (array.fortranOrder) fail("fortran npy arrays are unsupported");

    const size_t payloadStart = headerStart + headerLength;
    array.payload = bytes.data() + payloadStart;
    array.payloadSize = bytes.size() - payloadStart;
    return array;
}

}  // namespace quorvex::core
