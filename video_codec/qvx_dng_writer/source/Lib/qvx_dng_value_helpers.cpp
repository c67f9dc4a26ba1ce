// Value helpers of the codec library's DNG writer: rationals, XMP packet, timecode, CFA bytes,
// strip packing.
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer_implement.h"

using Implement = QVXDNGWriter::QVXDNGWriterImplement;

// Scales the value by the denominator and rounds to the nearest numerator, without reducing the
// fraction: 2.8 over 1000000 becomes 2800000/1000000. With that denominator the largest value that
// fits is 4294.967295.
Implement::Rational Implement::urational(double value, uint32_t denominator) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with negative values.
    if (!(value >= 0.0)) throw std::runtime_error("unsigned rational value must be non-negative");
    const double n = std::round(value * denominator);
    // Must come before the cast, because converting a double outside the uint32_t range is
    // undefined. Infinity is caught here too.
    if (n >= 4294967296.0) throw std::runtime_error("unsigned rational numerator exceeds 32-bit limit");
    return Rational{static_cast<uint32_t>(n), denominator};
}

std::optional<Implement::Rational> Implement::apexAperture(double fNumber) {
    // Below 1 the logarithm turns negative and urational would throw. Returning nothing leaves the
    // optional empty instead, so an f-number of 0 drops the value rather than failing the caller.
    // NaN fails the comparison, and infinity needs its own test.
    if (!(fNumber >= 1.0) || !std::isfinite(fNumber)) return std::nullopt;
    // For f/2.8, log2 is about 1.485427, so the result is 2970854/1000000.
    return urational(2.0 * std::log2(fNumber), 1000000);
}

std::vector<Implement::SRational> Implement::matrixFromValues(const std::array<double, 9>& values) {
    std::vector<SRational> out;
    out.reserve(9);
    // Signed, since matrix entries may be negative: -0.4021 becomes -402100/1000000. llround
    // corrects products that land just beside a whole number, which a plain cast would cut.
    // Entries must stay within about 2147 in magnitude for the numerator to fit 32 bits.
    for (double v : values) out.push_back(SRational{static_cast<int32_t>(std::llround(v * 1000000.0)), 1000000});
    return out;
}

std::string Implement::rationalText(const SRational& r) {
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

// Tests whether values are present, not what they are, so an ISO of 0 still counts. A new EXIF
// option has to be added to this list as well, or it will not count when it is the one option set.
bool Implement::hasExif(const Options& o) {
    if (o.dateTimeDigitized || o.dateTimeOriginal || o.exposureTime || o.fNumber || o.iso ||
        o.sensitivityType || o.recommendedExposureIndex || o.exposureMode || o.apertureValue ||
        o.lensModel || o.focalLength35mm || o.whiteBalance || o.focalLength || o.maxApertureValue)
        return true;
    // Falls back through firmware to firmwareVersion, so one of the three being set is enough.
    if (effectiveCameraFirmware(o)) return true;
    return o.lensMinFocalLength || o.lensMaxFocalLength || o.lensMinFNumberAtMinFocal ||
           o.lensMinFNumberAtMaxFocal;
}

// Presence decides, not content: a firmware that is set but empty still wins over firmwareVersion.
std::optional<std::string> Implement::effectiveFirmware(const Options& o) {
    if (o.firmware) return o.firmware;
    return o.firmwareVersion;
}

std::optional<std::string> Implement::effectiveCameraFirmware(const Options& o) {
    if (o.cameraFirmware) return o.cameraFirmware;
    return effectiveFirmware(o);
}

// Builds a new string in a single pass, so the ampersands it inserts are not escaped again. Bytes
// outside the five special characters pass unchanged, which keeps UTF-8 text intact.
std::string Implement::xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// An absent value writes nothing, while a present but empty one writes an empty element. Only the
// value is escaped; the name goes out as given, so its prefix must be one that makeXmpPacket
// declares.
void Implement::appendXmpProperty(std::string& out, const std::optional<std::string>& value,
                                  const std::string& name) {
    if (!value) return;
    out += "    <" + name + ">" + xmlEscape(*value) + "</" + name + ">\n";
}

std::vector<uint8_t> Implement::makeXmpPacket(const Options& o) {
    std::string x;
    x += "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    x += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    x += "  <rdf:Description rdf:about=\"\"";
    // Each prefix used by the properties below must be declared on this element, otherwise the
    // packet is not well-formed for a namespace-aware parser.
    x += std::string(" xmlns:qvxc=\"") + kXmpNamespace + "\"";
    x += " xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"";
    x += " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    x += " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\"";
    x += ">\n";
    appendXmpProperty(x, o.recordMode, "qvxc:RecordMode");
    appendXmpProperty(x, o.clipName, "qvxc:ClipName");
    if (o.artist) {
        // XMP defines the creator as an ordered list, so even a single name is wrapped in a
        // sequence.
        x += "    <dc:creator>\n     <rdf:Seq>\n";
        x += "      <rdf:li>" + xmlEscape(*o.artist) + "</rdf:li>\n";
        x += "     </rdf:Seq>\n    </dc:creator>\n";
    }
    // Rights and usage terms are language alternatives in XMP, which is why the text sits in an
    // entry marked as the default language.
    auto languageAlternative = [&x](const std::string& name, const std::string& value) {
        x += "    <" + name + ">\n     <rdf:Alt>\n";
        x += "      <rdf:li xml:lang=\"x-default\">" + xmlEscape(value) + "</rdf:li>\n";
        x += "     </rdf:Alt>\n    </" + name + ">\n";
    };
    if (o.rightsNotice) languageAlternative("dc:rights", *o.rightsNotice);
    if (o.usageTerms) languageAlternative("xmpRights:UsageTerms", *o.usageTerms);
    appendXmpProperty(x, effectiveFirmware(o), "aux:Firmware");
    appendXmpProperty(x, o.firmwareVersion, "qvxc:FirmwareVersion");
    appendXmpProperty(x, o.sensorId, "qvxc:SensorID");
    std::optional<std::string> shooting = o.shootingFrameRate;
    // Used only when no explicit text was given: a frame rate of 24000/1001 is then written as
    // that fraction, not as a decimal.
    if (!shooting && o.frameRate) shooting = rationalText(*o.frameRate);
    appendXmpProperty(x, shooting, "qvxc:ShootingFrameRate");
    appendXmpProperty(x, o.whiteBalanceCct, "qvxc:WhiteBalanceCCT");
    appendXmpProperty(x, o.focalUnits, "qvxc:FocalUnits");
    x += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    return std::vector<uint8_t>(x.begin(), x.end());
}

// Packs each field into one BCD byte, frames first and hours last, followed by four zero bytes.
// The text 12:34:56:07 gives 07 56 34 12 in hex, then the zeros.
std::vector<uint8_t> Implement::encodeTimecode(const std::string& text) {
    std::string t = text;
    for (char& c : t)
        if (c == ';') c = ':';
    std::vector<unsigned long> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = t.find(':', start);
        const std::string field = t.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        fields.push_back(std::stoul(field));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() != 4) throw std::runtime_error("timecode must use HH:MM:SS:FF");
    // 99 is the most that two BCD digits can hold.
    for (unsigned long f : fields)
        if (f > 99) throw std::runtime_error("timecode component out of BCD range");
    auto bcd = [](unsigned long v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
    return {bcd(fields[3]), bcd(fields[2]), bcd(fields[1]), bcd(fields[0]), 0, 0, 0, 0};
}

// Lists the 2x2 cell row by row, with red as 0, green as 1 and blue as 2. Letter case is ignored,
// and any other arrangement throws.
std::vector<uint8_t> Implement::cfaPatternBytes(const std::string& text) {
    std::string upper = text;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "RGGB") return {0, 1, 1, 2};
    if (upper == "BGGR") return {2, 1, 1, 0};
    if (upper == "GRBG") return {1, 0, 2, 1};
    if (upper == "GBRG") return {1, 2, 0, 1};
    throw std::runtime_error("unsupported CFA pattern");
}

std::vector<uint8_t> Implement::packBitsMsb(const std::vector<uint16_t>& samples, uint16_t bits) {
    std::vector<uint8_t> out;
    if (bits == 8) {
        out.reserve(samples.size());
        for (uint16_t s : samples) out.push_back(static_cast<uint8_t>(s));
        return out;
    }
    if (bits == 16) {
        out.reserve(samples.size() * 2);
        for (uint16_t s : samples) {
            // Low byte first, to match the little-endian file. Only the depths handled further
            // down are packed as a bit stream.
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>(s >> 8));
        }
        return out;
    }
    if (bits < 1 || bits > 16)
        throw std::runtime_error("qvx_dng_value_helpers.cpp:170:bits per sample must be in range 1..16");
    out.reserve((samples.size() * bits + 7) / 8);
    // Holds the bits not yet written, right-aligned. At most 7 remain between samples and at most
    // 15 are added, so 32 bits are ample.
    uint32_t pending = 0;
    int pendingBits = 0;
    for (uint16_t s : samples) {
        if (s >> bits) throw std::runtime_error("pixel sample does not fit selected bit depth");
        pending = (pending << bits) | s;
        pendingBits += bits;
        // With 10-bit samples 1023 and 0, the first emits FF and leaves two set bits; the second
        // makes 12 bits, emits C0 and leaves four zero bits.
        while (pendingBits >= 8) {
            out.push_back(static_cast<uint8_t>(pending >> (pendingBits - 8)));
            pendingBits -= 8;
        }
        pending &= (1u << pendingBits) - 1;
    }
    // Left-aligns the last bits and pads with zeros, so that example ends as FF C0 00. Padding
    // occurs only here, at the end of the whole input, not between rows.
    if (pendingBits > 0) out.push_back(static_cast<uint8_t>(pending << (8 - pendingBits)));
    return out;
}
